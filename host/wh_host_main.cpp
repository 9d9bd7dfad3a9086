// wh-host: the stand-in host on the command line.
#include <iostream>
#include <string>

#include "commands.h"
#include "output_file.h"
#include "terminal.h"

namespace {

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
     "          [--json]\n"
     "  --channel INPUT=CHANNEL: audio input INPUT (name or index) takes channel CHANNEL of the\n"
     "          --in files (from 1, counted over the files in order); without it their channels\n"
     "          feed the audio inputs that no --pin holds, in pin order",
     &wh_host::runCommand, "runs one audio module over audio files"},
#ifndef _WIN32 // drawing needs Cairo, which the Windows build has not
    {"render",
     "FILE.whm ID --size WxH [--pin NAME=VALUE]... [--skin DIR] [--menu ID|cancel]\n"
     "          [--dialog PATH|cancel] [AUDIO HALF] --png OUT.png",
     &wh_host::renderCommand, "draws one drawn GUI module into a PNG (AUDIO HALF: as for gui)"},
    {"gui",
     "FILE.whm ID [--subtype 1|2] [--size WxH] [--skin DIR] [--files DIR] [--json]\n"
     "          [--dialogs modal|later] [AUDIO HALF] STEP...\n"
     "  audio half (run first, its last outputs set the pins of the same name):\n"
     "         --in FILE  --channel INPUT=CHANNEL  --midi FILE.mid  --rate HZ  --seconds S\n"
     "         --audio-pin NAME=VALUE\n"
     "  steps: --pin NAME=VALUE|NAME=@FILE  --png OUT.png  --down|--move|--up X,Y[,FLAGS]\n"
     "         --wheel DELTA[,FLAGS]  --hover on|off  --tooltip X,Y  --context X,Y\n"
     "         --context-pick ID  --menu ID|cancel  --dialog PATH|cancel  --wait MS",
     &wh_host::guiCommand, "drives one GUI module step by step and prints what it sends"},
#endif
};

// The versions come from the build: the project's, and the framework's that
// the module files built with this host carry.
const std::string VERSION =
    "wh-host " WH_PROJECT_VERSION "\nmodule framework " WH_FRAMEWORK_VERSION "\n";

} // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    wh_host::StandardOutput standardOutput(std::cout);
    wh_host::stopOnSignals();
    const wh_host::CommandArgs args(argv + 1, argv + argc);
    const int code =
        wh_host::runCommandLine(args, COMMANDS, std::size(COMMANDS), VERSION, std::cout, std::cerr);
    return standardOutput.finish(code, std::cerr);
}
