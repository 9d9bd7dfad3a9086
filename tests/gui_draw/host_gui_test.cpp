// wh-host gui as a process: the GUI probe modules driven step by step, what
// they transmit, open and answer read back from its output, as text and as
// JSON.
#include <gtest/gtest.h>

#include <cairo.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "program_run.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Lines = std::vector<std::string>;

// kCore holds the GuiProbe modules and kDrawn the Probe ones; WH_HOST_COMMAND is the program every
// test runs.
const std::string kCore = std::string(WH_TEST_MODULE_DIR) + "/gui_core_probes.whm";
const std::string kDrawn = std::string(WH_TEST_MODULE_DIR) + "/gui_draw_probe.whm";
const std::string kHost = WH_HOST_COMMAND;

// One run of the host: code stays -1 until runHost fills it in, lines holds standard output cut at
// newlines, and errors the run's err text, which failing checks print.
struct Result {
    int code = -1;
    Lines lines; // standard output
    std::string errors;
};

// Runs kHost with args and a fresh scratch directory, then splits its output into lines.
Result runHost(const std::vector<std::string>& args) {
    const wh_test::ScratchDir scratch("host-gui");
    wh_test::ProgramOutcome run = wh_test::runProgram(kHost, args, scratch.path());
    Result r{run.code, {}, std::move(run.err)};
    const std::string& out = run.out;
    // For "a\nb\n", begin goes 0, 2, 4 and stops with two lines, so a trailing newline adds no
    // empty line; for "a\nb", the second find gives npos, substr takes the rest and begin jumps to
    // the end. Empty output gives no lines.
    for (size_t begin = 0; begin < out.size();) {
        const size_t end = out.find('\n', begin);
        r.lines.push_back(out.substr(begin, end - begin));
        begin = end == std::string::npos ? out.size() : end + 1;
    }
    return r;
}

// Each output line must be one JSON object; any other line makes json::parse throw, which fails
// the test.
std::vector<json> parsed(const Result& r) {
    std::vector<json> objects;
    for (const std::string& line : r.lines) objects.push_back(json::parse(line));
    return objects;
}

TEST(HostGui, PinsInTransmissionsOutInOrder) {
    // The text carries a tab, a backslash, a newline and a control byte, printed back escaped; the
    // six hex digits of the blob print as a length of 3 bytes; and 13=-7 names a pin by number and
    // reaches IntTarget.
    const Result r = runHost({"gui", kCore, "GuiProbe-Pins", "--pin", "IntSource=5", "--pin",
                              "TextSource=a\tb\\c\n\x01", "--pin", "BlobSource=0a0b0c", "--pin",
                              "FloatSource=0.25", "--pin", "BoolSource=true", "--pin",
                              "TryTransmit=true", "--pin", "IntSource=5", "--pin", "13=-7"});
    ASSERT_EQ(r.code, 0) << r.errors;
    // The start notifies every pin, so the probe's try transmits once before
    // any step. A repeated value changes nothing; a pin the description does
    // not list prints by its id.
    EXPECT_EQ(r.lines,
              (Lines{"#91=", "IntTarget=5", "TextTarget=a\\tb\\\\c\\n\\x01", "BlobTarget=<3 bytes>",
                     "FloatTarget=0.25", "BoolTarget=true", "#91=", "IntTarget=-7"}));
}

TEST(HostGui, JsonFormReadsBack) {
    // With --json each transmission is an object with its index, the pin name where the module
    // lists one, and its value: NaN and infinities as strings, since JSON has no such numbers,
    // blobs under a base64 key, and the unlisted pin 91 with no name.
    const Result r = runHost({"gui", kCore, "GuiProbe-Pins", "--json", "--pin", "IntSource=5",
                              "--pin", "TextSource=x\"y\n", "--pin", "BlobSource=0a0b", "--pin",
                              "FloatSource=nan", "--pin", "FloatSource=-inf", "--pin",
                              "FloatSource=1.5", "--pin", "BoolSource=true"});
    ASSERT_EQ(r.code, 0) << r.errors;
    const std::vector<json> want = {
        {{"index", 91}, {"value", {{"base64", ""}}}},
        {{"index", 0}, {"pin", "IntTarget"}, {"value", 5}},
        {{"index", 11}, {"pin", "TextTarget"}, {"value", "x\"y\n"}},
        {{"index", 12}, {"pin", "BlobTarget"}, {"value", {{"base64", "Cgs="}}}},
        {{"index", 1}, {"pin", "FloatTarget"}, {"value", "nan"}},
        {{"index", 1}, {"pin", "FloatTarget"}, {"value", "-inf"}},
        {{"index", 1}, {"pin", "FloatTarget"}, {"value", 1.5}},
        {{"index", 10}, {"pin", "BoolTarget"}, {"value", true}}};
    EXPECT_EQ(parsed(r), want);
}

TEST(HostGui, FirstInterfaceModule) {
    // --subtype 1 picks the module's first interface, and its Source pin comes back on Target.
    const Result r =
        runHost({"gui", kCore, "GuiProbe-First", "--subtype", "1", "--pin", "Source=hi"});
    ASSERT_EQ(r.code, 0) << r.errors;
    EXPECT_EQ(r.lines, (Lines{"Target=hi"}));
}

// A module may answer -1 for a pin value it takes all the same, so the answer
// is printed and the session goes on, as a host goes on; a failure to draw
// still ends it.
TEST(HostGui, PinAnswersArePrintedNotFatal) {
    const wh_test::ScratchDir dir("pin-answer");
    const fs::path png = dir / "answer.png";
    // The pin's -1 answer does not stop the picture: the PNG is still written and the exit code is
    // 0.
    const Result r = runHost({"gui", kDrawn, "Probe Drawn", "--size", "20x10", "--pin", "Fail=2",
                              "--png", png.string()});
    EXPECT_EQ(r.code, 0) << r.errors;
    EXPECT_EQ(r.lines, (Lines{"notifyPin Fail: -1"}));
    EXPECT_TRUE(fs::exists(png));
    // In JSON the same answer is one object naming the call, the pin's index and name, and the
    // result.
    const Result j =
        runHost({"gui", kDrawn, "Probe Drawn", "--json", "--size", "20x10", "--pin", "Fail=2"});
    EXPECT_EQ(j.code, 0) << j.errors;
    EXPECT_EQ(parsed(j),
              (std::vector<json>{
                  {{"pinAnswer",
                    {{"call", "notifyPin"}, {"index", 5}, {"pin", "Fail"}, {"result", -1}}}}}));
}

// Presses reach the probe only on its left half, unless it holds the
// pointer; its release answers -1, which is printed, not a failure.
TEST(HostGui, PointerFollowsHitTestAndCapture) {
    // At 100x50, 10,10 lies on the left half and hits; the probe then holds the pointer, so the
    // move and release at 80,10 reach it too. After that release answers -1, the press at 80 and
    // the move to 70 miss, and 20,5 hits again. Each delivered event comes back as Event=n with
    // its flags in decimal: the default 0x10 of a press shows as 16 and 0x30 as 48.
    const Result r = runHost({"gui",    kDrawn,      "Probe Pointer", "--size",
                              "100x50", "--down",    "10,10",         "--move",
                              "80,10",  "--up",      "80,10,0x30",    "--down",
                              "80,10",  "--move",    "70,10",         "--move",
                              "20,5,1", "--wheel",   "-120,8",        "--hover",
                              "on",     "--hover",   "off",           "--tooltip",
                              "5,6",    "--context", "1,1",           "--context-pick",
                              "2"});
    ASSERT_EQ(r.code, 0) << r.errors;
    // The wheel's -120,8 is a delta and flags at the last position 20,5; hover reports 0,0; the
    // tooltip's newline prints escaped; menu items show id, flags and text, and picking 2 sends
    // Event=8.
    EXPECT_EQ(r.lines, (Lines{"Event=1 down 10,10 16",
                              "down 10,10 0x10: 0 (holds the pointer)",
                              "Event=2 move 80,10 0",
                              "move 80,10 0x0: 0 (holds the pointer)",
                              "Event=3 up 80,10 48",
                              "up 80,10 0x30: -1",
                              "down 80,10 0x10: no hit (-1)",
                              "move 70,10 0x0: no hit (-1)",
                              "Event=4 move 20,5 1",
                              "move 20,5 0x1: 0",
                              "Event=5 wheel -120 20,5 8",
                              "wheel -120 0x8 at 20,5: 0",
                              "Event=6 hover on 0,0 0",
                              "hover on: 0",
                              "Event=7 hover off 0,0 0",
                              "hover off: 0",
                              "tooltip 5,6: 0 tip\\n5,6",
                              "context 1,1: 0",
                              "item: 1 0 Copy",
                              "item: 2 4 Paste",
                              "Event=8 pick 2 0,0 0",
                              "context-pick 2: 0"}));
}

TEST(HostGui, PointerJson) {
    // 90,1 falls outside the probe's hit area, so the press records hit -1 and no result; in JSON
    // the tooltip keeps a real newline, and the context items come as an array of objects.
    const Result r = runHost({"gui", kDrawn, "Probe Pointer", "--json", "--down", "90,1",
                              "--tooltip", "3,4", "--context", "0,0"});
    ASSERT_EQ(r.code, 0) << r.errors;
    const std::vector<json> got = parsed(r);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0]["pointer"]["event"], "down");
    EXPECT_EQ(got[0]["pointer"]["hit"], -1);
    EXPECT_FALSE(got[0]["pointer"].contains("result"));
    EXPECT_EQ(got[1]["tooltip"]["text"], "tip\n3,4");
    EXPECT_EQ(
        got[2]["context"]["items"],
        json::parse(R"([{"id":1,"flags":0,"text":"Copy"},{"id":2,"flags":4,"text":"Paste"}])"));
}

// The answer given to --menu and the lines expected after the menu's items.
struct MenuCase {
    const char* answer;
    Lines tail; // what follows the menu's items
};

class HostGuiMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(HostGuiMenu, AnsweredOrCancelled) {
    // MenuItems lists items with an optional =id; Two, given without one, comes out as 2, so the
    // items are 1, 2 and 5. The menu opens at MenuX,MenuY, and a cancelled menu gives
    // MenuSelected=-1 and MenuResult=-1.
    const Result r = runHost({"gui", kCore, "GuiProbe-Services", "--menu", GetParam().answer,
                              "--pin", "MenuItems=One=1,Two,Five=5", "--pin", "MenuX=10", "--pin",
                              "MenuY=30", "--pin", "OpenMenu=true"});
    ASSERT_EQ(r.code, 0) << r.errors;
    Lines want = {"menu at 10,30", "menu: 1 0 One", "menu: 2 0 Two", "menu: 5 0 Five"};
    want.insert(want.end(), GetParam().tail.begin(), GetParam().tail.end());
    EXPECT_EQ(r.lines, want);
}

INSTANTIATE_TEST_SUITE_P(Answers, HostGuiMenu,
                         ::testing::Values(MenuCase{"5", {"MenuSelected=5"}},
                                           MenuCase{"cancel",
                                                    {"MenuSelected=-1", "MenuResult=-1"}}));

struct DialogCase {
    // The --dialogs mode, the --dialog answer (a path or cancel) and the expected output.
    const char* mode;
    const char* answer;
    Lines lines;
};

class HostGuiDialog : public ::testing::TestWithParam<DialogCase> {};

// Modal: the answer comes inside the show call. Later: once the next step
// (here the tooltip) has been handled.
TEST_P(HostGuiDialog, AnsweredModallyOrLater) {
    const DialogCase& c = GetParam();
    const Result r =
        runHost({"gui", kCore, "GuiProbe-Services", "--dialogs", c.mode, "--dialog", c.answer,
                 "--pin", "Extensions=txt,csv", "--pin", "InitialPath=C:\\a\\b.txt", "--pin",
                 "OpenDialog=1", "--tooltip", "1,2"});
    ASSERT_EQ(r.code, 0) << r.errors;
    EXPECT_EQ(r.lines, c.lines);
}

// The initial path comes out with slashes, split into its folder and its file name, after the
// dialog kind and the extensions.
const char* kShown = "dialog: save txt,csv folder=C:/a file=b.txt";
// Modal puts the path before the tooltip line and later puts it after; a cancelled later dialog
// gives DialogResult=-1 in place of a path.
INSTANTIATE_TEST_SUITE_P(
    Modes, HostGuiDialog,
    ::testing::Values(
        DialogCase{
            "modal", "/music/x y.txt", {kShown, "DialogPath=/music/x y.txt", "tooltip 1,2: 0 "}},
        DialogCase{
            "later", "/music/x y.txt", {kShown, "tooltip 1,2: 0 ", "DialogPath=/music/x y.txt"}},
        DialogCase{"later", "cancel", {kShown, "tooltip 1,2: 0 ", "DialogResult=-1"}}));

TEST(HostGui, FilesResolveOnlyBelowTheFolder) {
    // Without --files no name resolves, so nothing is printed.
    const Result none = runHost({"gui", kCore, "GuiProbe-Services", "--pin", "FileName=a.txt"});
    ASSERT_EQ(none.code, 0) << none.errors;
    EXPECT_EQ(none.lines, Lines{});
    // With a folder, a.txt is joined onto it, while ../b.txt, which would climb out of it, prints
    // nothing.
    const Result r = runHost({"gui", kCore, "GuiProbe-Services", "--files", "/data/songs", "--pin",
                              "FileName=a.txt", "--pin", "FileName=../b.txt"});
    ASSERT_EQ(r.code, 0) << r.errors;
    EXPECT_EQ(r.lines, (Lines{"ResolvedPath=/data/songs/a.txt"}));
}

// A 17 ms timer ticks 5 times in 100 ms and twice more by 135 ms; stopped,
// it ticks no more.
TEST(HostGui, TimerTicksFollowTheWaits) {
    // 17 ms ticks land at 17, 34, 51, 68 and 85, five by 100, then 102 and 119 before 135, and 136
    // is too late; seven ticks in all show that DefaultMs=1 leaves the running period alone.
    const Result r =
        runHost({"gui", kCore, "GuiProbe-Timer", "--pin", "StartMs=17", "--wait", "100", "--pin",
                 "DefaultMs=1", "--wait", "35", "--pin", "Stop=true", "--wait", "500"});
    ASSERT_EQ(r.code, 0) << r.errors;
    EXPECT_EQ(r.lines,
              (Lines{"Tick=1", "Tick=2", "Tick=3", "Tick=4", "Tick=5", "Tick=6", "Tick=7"}));
}

// Arguments, the expected exit code, and text the error output must contain.
struct BadCase {
    std::vector<std::string> args;
    int code;
    const char* named; // a part of the message
};

class HostGuiBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(HostGuiBadInput, ExitsWithItsCodeAndWritesNoPicture) {
    const wh_test::ScratchDir dir("host-gui-bad");
    const fs::path png = dir / "bad.png";
    // Each argument spelled PNG becomes the path of bad.png in this test's scratch folder, so the
    // check below can see whether a picture was written.
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args)
        if (a == "PNG") a = png.string();
    const Result r = runHost(args);
    // A refused run must exit with its case's code, name what it refused in its error text, write
    // no picture and print nothing.
    EXPECT_EQ(r.code, GetParam().code) << r.errors;
    EXPECT_NE(r.errors.find(GetParam().named), std::string::npos) << r.errors;
    EXPECT_FALSE(fs::exists(png));
    EXPECT_EQ(r.lines, Lines{});
}

// Exit 2 marks a bad option or value, 3 a module file or name that is missing or a module that
// does not draw, and 4 a blob file after @ that cannot be read; a misspelt pin is answered with
// the closest name.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostGuiBadInput,
    ::testing::Values(
        BadCase{{"gui", kDrawn, "Probe Pointer", "--png", "PNG", "--jump", "1,1"}, 2, "--jump"},
        BadCase{{"gui", kDrawn, "Probe Pointer", "--png", "PNG", "--down", "1"}, 2, "--down 1"},
        BadCase{{"gui", kDrawn, "Probe Pointer", "--png", "PNG", "--down", "1,nan"}, 2, "1,nan"},
        BadCase{
            {"gui", kDrawn, "Probe Pointer", "--png", "PNG", "--move", "1,2,3,4"}, 2, "1,2,3,4"},
        BadCase{{"gui", kDrawn, "Probe Pointer", "--png", "PNG", "--wait", "-1"}, 2, "--wait"},
        BadCase{{"gui", kDrawn, "Probe Pointer", "--png", "PNG", "--hover", "yes"}, 2, "--hover"},
        BadCase{{"gui", kDrawn, "Probe Pointer", "--png", "PNG", "--pin", "Nope=1"}, 2, "Nope"},
        BadCase{{"gui", kDrawn, "Probe Pointer", "--png", "PNG", "--size", "0x5"}, 2, "--size"},
        BadCase{{"gui", kDrawn, "Probe Pointer", "--subtype", "3"}, 2, "--subtype"},
        BadCase{{"gui", kDrawn, "Probe Missing", "--png", "PNG"}, 3, "Probe Missing"},
        BadCase{{"gui", kCore, "GuiProbe-Pins", "--png", "PNG"}, 3, "does not draw"},
        BadCase{{"gui", kCore, "GuiProbe-Pins", "--pin", "IntSource=1", "--down", "1,1"},
                3,
                "does not draw"},
        BadCase{{"gui", kCore, "GuiProbe-Pins", "--pin", "BlobSource=@/nonexistent/blob"},
                4,
                "/nonexistent/blob"},
        BadCase{{"gui", "/nonexistent/x.whm", "Probe", "--png", "PNG"}, 3, "/nonexistent/x.whm"},
        // A picture's name says it is a PNG file.
        BadCase{{"gui", kDrawn, "Probe Drawn", "--png", "picture.jpg"}, 2, "--png picture.jpg"},
        BadCase{{"render", kDrawn, "Probe Drawn", "--size", "9x9", "--png", "out/x.jpg"},
                2,
                "--png out/x.jpg: a PNG file's name ends in .png"},
        BadCase{{"render", kDrawn, "Probe Drawn", "--size", "9x9", "--png", "picture"},
                2,
                "--png picture:"},
        // One picture: a pin given twice would lose its first value.
        BadCase{{"render", kDrawn, "Probe Drawn", "--size", "9x9", "--pin", "Text=a", "--pin",
                 "Text=b", "--png", "PNG"},
                2,
                "--pin Text is given twice"},
        BadCase{
            {"render", kDrawn, "Probe Drawn", "--size", "9x9", "--pin", "Txet=a", "--png", "PNG"},
            2,
            "; the closest: \"Text\";"}));

// Blue where the pair's bar is, white beyond it; x is in hundredths of the width.
std::vector<bool> blueAt(const std::string& png, const std::vector<int>& xs) {
    // For an unreadable file cairo gives an error surface, not null; the status check then leaves
    // blue empty, which fails the comparison, and destroy still takes that surface.
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    std::vector<bool> blue;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        const int w = cairo_image_surface_get_width(s);
        // Flushed before the pixel data is read directly, as cairo requires.
        cairo_surface_flush(s);
        for (int x : xs) {
            // Row 5, column x percent of the width, four bytes per pixel: at width 200, x=24 reads
            // column 48.
            const unsigned char* p = cairo_image_surface_get_data(s) +
                                     5 * cairo_image_surface_get_stride(s) + (x * w / 100) * 4;
            // In cairo's 32-bit formats on a little-endian machine the bytes run blue, green, red,
            // so this asks for full blue with no green or red.
            blue.push_back(p[0] == 255 && p[1] == 0 && p[2] == 0);
            // Every sampled pixel must be either blue or white.
            EXPECT_TRUE(blue.back() || (p[0] == 255 && p[1] == 255 && p[2] == 255)) << x;
        }
    }
    cairo_surface_destroy(s);
    return blue;
}

// The audio half runs over the file first; its last block (a quarter of full
// scale after a loud start) is what the drawn half shows.
TEST(HostGui, AudioHalfFeedsTheDrawnHalf) {
    const wh_test::ScratchDir dir("host-gui-pair");
    const std::string wav = (dir / "song.wav").string(), png = (dir / "pair.png").string();
    // One second of mono float WAV at 48000 samples per second.
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(wav.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> samples(48000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i % 2 ? -1.0f : 1.0f) * (i < 24000 ? 1.0f : 0.25f);
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);

    const Result render =
        runHost({"render", kDrawn, "Probe Pair", "--in", wav, "--size", "200x10", "--png", png});
    ASSERT_EQ(render.code, 0) << render.errors;
    EXPECT_EQ(blueAt(png, {1, 20, 24, 26, 50, 99}),
              (std::vector<bool>{true, true, true, false, false, false}));

    // gui takes the audio half's pins too; a held value of 0.6 draws 60 %.
    const Result gui = runHost({"gui", kDrawn, "Probe Pair", "--audio-pin", "Signal=0.6",
                                "--seconds", "0.1", "--size", "100x10", "--png", png});
    ASSERT_EQ(gui.code, 0) << gui.errors;
    EXPECT_EQ(blueAt(png, {1, 58, 62, 99}), (std::vector<bool>{true, true, false, false}));

    // Probe Pointer given an audio file with --in exits with 3.
    EXPECT_EQ(runHost({"gui", kDrawn, "Probe Pointer", "--in", wav}).code, 3);
}

// The extension is read in any case, as an audio file's is.
TEST(HostGui, APictureNamedPngInAnyCaseIsWritten) {
    const wh_test::ScratchDir dir("host-gui-names");
    // Uppercase, mixed-case and bare .png names are each accepted and written.
    for (const char* name : {"upper.PNG", "mixed.Png", ".png"}) {
        const std::string png = (dir / name).string();
        const Result r = runHost({"render", kDrawn, "Probe Drawn", "--size", "9x9", "--png", png});
        EXPECT_EQ(r.code, 0) << name << ": " << r.errors;
        EXPECT_TRUE(fs::exists(png)) << name;
    }
}

} // namespace
