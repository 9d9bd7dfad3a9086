// wh-host: the stand-in host on the command line.
#include <algorithm>
#include <array>
#include <iostream>
#include <string>

#include "commands.h"
#include "stop.h"

namespace {

using wh_host::OptionHelp;

// One line an option: a new option adds its line where it belongs.
const OptionHelp RUN_OPTIONS[] = {
    {nullptr, "options"},
    {"--in FILE",
     "an audio file; the channels of the files feed the audio inputs in pin"
     " order (repeatable; the files share one rate)"},
    {"--channel INPUT=CHANNEL",
     "audio input INPUT (name or index) takes channel CHANNEL of the --in files"
     " (from 1, counted over the files in order; repeatable); without it the"
     " channels feed the audio inputs that no --pin holds, in pin order"},
#ifdef _WIN32
    {"--out FILE", "the audio outputs as the channels of one .wav file"},
#else
    {"--out FILE",
     "the audio outputs as the channels of one file: .wav .flac .aiff .au .caf"
     " .w64 .ogg"},
#endif
    {"--format F",
     "the samples of --out: float (the default), double, pcm16, pcm24 or pcm32"
     " (FLAC: pcm24 by default)"},
    {"--pin NAME=VALUE",
     "an input's value, by name or index (wh-host info lists them); an"
     " audio input held at it (repeatable, once a pin)"},
    {"--pin NAME@SECONDS=VALUE", "an input's value from that time on"},
    {"--rate HZ",
     "the sample rate: 48000 without --in; with --in it may only repeat the"
     " files' rate"},
    {"--seconds S",
     "the length of the run (default: the longest input; without --in 1 s or"
     " up to a later --midi-event or --pin NAME@SECONDS, with --midi up to its last message)"},
    {"--block FRAMES", "frames a processing block, 1 to 65536 (default 512)"},
    {"--values last|all",
     "last (default): NAME=VALUE, each output's last value at the end;"
     " all: SECONDS,NAME,VALUE as each is sent"},
    {"--voices N", "a clone group of N voices, 1 to 256 (default 1)"},
    {"--midi FILE.mid", "a Standard MIDI File into the first MIDI input"},
    {"--midi-event SECONDS=HEX", "one MIDI message at a time, e.g. 0.5=903D64 (repeatable)"},
    {"--json", "the values as JSON, one object a line"},
};

#ifndef _WIN32
// Option lists put together from parts, at compile time.
template <size_t... N>
constexpr auto joined(const std::array<OptionHelp, N>&... parts) {
    // The result holds as many entries as all the parts together, a fold over their sizes; {}
    // value-initialises it so that filling it is allowed in a constant expression.
    std::array<OptionHelp, (N + ...)> all{};
    // k is where the next part starts: the comma fold copies the parts in argument order and moves
    // k past each one, so they sit back to back. For gui, parts of 7, 7 and 14 entries fill [0,
    // 7), [7, 14) and [14, 28).
    size_t k = 0;
    ((std::copy(parts.begin(), parts.end(), all.begin() + k), k += N), ...);
    // Returned by value and used in constexpr initialisers, so every joined list is built at
    // compile time.
    return all;
}

// What gui and render run first.
constexpr std::array AUDIO_HALF = std::to_array<OptionHelp>({
    {nullptr, "audio half (runs first; its last outputs set the GUI pins of the same name)"},
    {"--in FILE", "an audio file into the audio half (repeatable)"},
    {"--channel INPUT=CHANNEL", "which channel feeds an audio input, as run's"},
    {"--midi FILE.mid", "a Standard MIDI File into the audio half"},
    {"--rate HZ", "the audio half's sample rate, as run's"},
    {"--seconds S", "the length of the audio half's run, as run's"},
    {"--audio-pin NAME=VALUE", "an input of the audio half, as run's --pin"},
});

// Each part opens with an entry whose option is null, a group heading, so the help shows the
// options, the audio half and the steps in that order. AUDIO_HALF is shared with render, so a
// change to it reaches both commands.
constexpr std::array GUI_OPTIONS = joined(
    std::to_array<OptionHelp>({
        {nullptr, "options"},
        {"--subtype 1|2", "the GUI interface to drive (default 2)"},
        {"--size WxH", "the size it is arranged at, in pixels (default 100x100)"},
        {"--skin DIR", "the folder of the skin's images and fonts"},
        {"--files DIR", "where bare file names of dialogs resolve (nowhere by default)"},
        {"--json", "what it transmits as JSON, one object a line"},
        {"--dialogs modal|later",
         "modal (default): an answer comes at once; later: once the"
         " next step has run"},
    }),
    AUDIO_HALF,
    std::to_array<OptionHelp>({
        {nullptr, "steps (in order, any number of each)"},
        {"--pin NAME=VALUE", "sets a pin and notifies the module; NAME=@FILE: a blob from a file"},
        {"--png OUT.png", "a drawing pass into a PNG file"},
        {"--down X,Y[,FLAGS]", "a pointer press (flags: the first button unless given)"},
        {"--move X,Y[,FLAGS]", "a pointer move"},
        {"--up X,Y[,FLAGS]", "a pointer release (flags: the first button unless given)"},
        {"--wheel DELTA[,FLAGS]", "a wheel turn where the pointer last was"},
        {"--hover on|off", "the pointer enters or leaves"},
        {"--tooltip X,Y", "asks for the tooltip at a point"},
        {"--context X,Y", "asks for the context menu's items at a point"},
        {"--context-pick ID", "picks a context-menu item"},
        {"--menu ID|cancel", "the answer to the next menu"},
        {"--dialog PATH|cancel", "the answer to the next file dialog"},
        {"--wait MS", "moves the timer clock on, 0 to 86400000 ms; due ticks fire"},
    }));

// Its own 7 entries, then the same audio half: 14 in all, with the audio half listed after
// render's own options.
constexpr std::array RENDER_OPTIONS = joined(
    std::to_array<OptionHelp>({
        {nullptr, "options"},
        {"--size WxH", "the size it is arranged and drawn at, in pixels (required)"},
        {"--pin NAME=VALUE", "a pin's value, set before the picture (repeatable, once a pin)"},
        {"--png OUT.png", "the PNG file to write (required)"},
        {"--skin DIR", "the folder of the skin's images and fonts"},
        {"--menu ID|cancel", "the answer to a menu the module opens"},
        {"--dialog PATH|cancel", "the answer to a file dialog the module opens"},
    }),
    AUDIO_HALF);
#endif

// runCommandLine gets this table together with its size from std::size, so an entry added here is
// counted with nothing else to change. Each entry gives the name, the usage, the command's
// function and its summary; list and info give no option table. render and gui are absent on
// Windows, under the same condition that leaves out their option tables.
const wh_host::CommandEntry COMMANDS[] = {
    {"list", "FILE.whm", &wh_host::listCommand,
     "the registrations of a module file: SUBTYPE<TAB>ID"},
    {"info", "FILE.whm [ID]", &wh_host::infoCommand,
     "the framework version and build of a module file; with an id, the pins of each\n"
     "  half of that id (index, name, direction, type, default, choices)"},
    {"run",
     "FILE.whm ID [--in FILE]... [--channel INPUT=CHANNEL]... [--out FILE] [--format F]\n"
     "          [--pin NAME[@SECONDS]=VALUE]... [--rate HZ] [--seconds S] [--block FRAMES]\n"
     "          [--values last|all] [--voices N] [--midi FILE.mid] [--midi-event SECONDS=HEX]...\n"
     "          [--json]",
     &wh_host::runCommand, "runs one audio module over audio files", RUN_OPTIONS},
#ifndef _WIN32 // drawing needs Cairo, which the Windows build has not
    {"render",
     "FILE.whm ID --size WxH [--pin NAME=VALUE]... [--skin DIR] [--menu ID|cancel]\n"
     "          [--dialog PATH|cancel] [AUDIO HALF] --png OUT.png",
     &wh_host::renderCommand, "draws one drawn GUI module into a PNG (AUDIO HALF: as for gui)",
     RENDER_OPTIONS},
    {"gui",
     "FILE.whm ID [--subtype 1|2] [--size WxH] [--skin DIR] [--files DIR] [--json]\n"
     "          [--dialogs modal|later] [AUDIO HALF] STEP...\n"
     "  audio half (run first, its last outputs set the pins of the same name):\n"
     "         --in FILE  --channel INPUT=CHANNEL  --midi FILE.mid  --rate HZ  --seconds S\n"
     "         --audio-pin NAME=VALUE\n"
     "  steps: --pin NAME=VALUE|NAME=@FILE  --png OUT.png  --down|--move|--up X,Y[,FLAGS]\n"
     "         --wheel DELTA[,FLAGS]  --hover on|off  --tooltip X,Y  --context X,Y\n"
     "         --context-pick ID  --menu ID|cancel  --dialog PATH|cancel  --wait MS",
     &wh_host::guiCommand, "drives one GUI module step by step and prints what it sends",
     GUI_OPTIONS},
#endif
};

// The versions come from the build: the project's, and the framework's that
// the module files built with this host carry.
const std::string VERSION =
    "wh-host " WH_PROJECT_VERSION "\nmodule framework " WH_FRAMEWORK_VERSION "\n";

} // namespace

int main(int argc, char** argv) {
    // Unties the C++ streams from C stdio before any output, where doing so is sure to take
    // effect, so that std::cout can run through the buffer that StandardOutput puts in place next.
    std::ios::sync_with_stdio(false);
    // Made before anything prints, so every line on std::cout goes through its buffer; as a local
    // of main it lives until the return, after finish has placed or dropped the waiting outputs.
    wh_host::StandardOutput standardOutput(std::cout);
    // Called after standardOutput exists, so a stop can write the held lines, and on the thread
    // that writes the outputs before any other thread starts, as stopOnSignals requires.
    wh_host::stopOnSignals();
    // argv[0], the program's own name, is left out of the command's arguments.
    const wh_host::CommandArgs args(argv + 1, argv + argc);
    const int code =
        wh_host::runCommandLine(args, COMMANDS, std::size(COMMANDS), VERSION, std::cout, std::cerr);
    // The exit code is what finish answers: the command's own code, or EXIT_FILE when an output
    // cannot be put in place; main returns it instead of calling exit, so the locals are
    // destroyed.
    return standardOutput.finish(code, std::cerr);
}
