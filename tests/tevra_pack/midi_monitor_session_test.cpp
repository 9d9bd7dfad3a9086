// The MIDI monitor seen from outside: a MIDI file played into the audio half
// by wh-host render, whose last log texts the display draws into a PNG,
// checked by pixel probes of its rows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui_control.h"
#include "midi_files.h"
#include "program_run.h"
#include "scratch_dir.h"

namespace {

using tevra_test::Pixels;
using tevra_test::Rgb;
using wh_test::bytes;

// One row of the drawn log: the colour its text is drawn in.
struct Band {
    const char* name;
    Rgb colour;
    int brightest; // the header is half opaque; 0: nothing drawn
};

// Each band is a row of `rowHeight` from the top: inked in its colour alone.
void expectRows(const Pixels& p, const std::vector<Band>& bands, int rowHeight) {
    for (int k = 0; k < int(bands.size()); ++k) {
        const Band& b = bands[static_cast<size_t>(k)];
        SCOPED_TRACE(b.name);
        int inked = 0, brightest = 0, foreign = 0;
        for (int y = k * rowHeight; y < (k + 1) * rowHeight; ++y)
            for (int x = 0; x < p.width(); ++x) {
                const Rgb c = p.at(x, y);
                const int most = std::max({c.r, c.g, c.b});
                if (most == 0) continue;
                ++inked;
                brightest = std::max(brightest, most);
                // A channel the row's colour lacks stays dark.
                foreign += (!b.colour.r && c.r > 2) || (!b.colour.g && c.g > 2) ||
                           (!b.colour.b && c.b > 2);
            }
        EXPECT_EQ(foreign, 0);
        if (b.brightest == 0) {
            EXPECT_EQ(inked, 0);
            continue;
        }
        EXPECT_GT(inked, 50);
        EXPECT_NEAR(brightest, b.brightest, 8);
    }
}

// wh-host render of the monitor playing `track`, in the colours below.
std::string renderLog(const wh_test::ScratchDir& s, const std::string& track, int rowHeight,
                      int* status) {
    std::ofstream((s / "song.mid").string(), std::ios::binary) << wh_test::midiFile({track});
    return wh_test::runProgram(
        wh_test::shellQuote(WH_HOST_EXE) + " render " +
            wh_test::shellQuote(std::string(WH_MODULE_DIR) + "/Tevra-Pack.whm") +
            " 'Tevra-Midi Monitor' --midi " + wh_test::shellQuote((s / "song.mid").string()) +
            " --size 480x160 --png " + wh_test::shellQuote((s / "log.png").string()) +
            " --pin FontSize=16 --pin LineHeight=" + std::to_string(rowHeight) +
            " --pin BackgroundColor=000000 --pin OtherColor=FFFFFF --pin NoteColor=00FF00"
            " --pin ControlColor=FF0000 --pin BenderColor=0000FF",
        status);
}

TEST(MidiMonitorSession, PlayedFileShowsOneRowPerMessageInItsTypesColour) {
    const wh_test::ScratchDir s;
    // 120 bpm at 96 ticks a quarter note: a tick is 1/192 s. Every message
    // comes after the first sample, so none is marked ambiguous.
    const std::string track = bytes({0x10, 0x90, 0x3D, 0x64,             // note on 61, velocity 100
                                     0x10, 0xB0, 0x07, 0x64,             // volume 100
                                     0x10, 0xE0, 0x00, 0x40,             // pitch bend, centre
                                     0x10, 0xF0, 0x03, 0x43, 0x12, 0xF7, // system exclusive
                                     0x00, 0xFF, 0x2F, 0x00});
    const int rowHeight = 20;
    int status = -1;
    const std::string out = renderLog(s, track, rowHeight, &status);
    ASSERT_EQ(status, 0) << out;
    const Pixels p((s / "log.png").string());
    ASSERT_EQ(p.width(), 480);
    ASSERT_EQ(p.height(), 160);

    // Header, then the log oldest first, one line a message (the run's
    // first MaxLines value emptied the log it started with).
    const std::vector<Band> bands = {
        {"header", {255, 255, 255}, 128},    {"note on", {0, 255, 0}, 255},
        {"controller", {255, 0, 0}, 255},    {"pitch bend", {0, 0, 255}, 255},
        {"exclusive", {255, 255, 255}, 255}, {"no sixth row", {0, 0, 0}, 0}};
    expectRows(p, bands, rowHeight);
}

// Messages at time 0 are drawn too: the first values of the pins empty the
// log before they arrive, not after.
TEST(MidiMonitorSession, MessagesAtTimeZeroAreDrawn) {
    const wh_test::ScratchDir s;
    const std::string track = bytes({0x00, 0xC0, 0x05,       // program change
                                     0x00, 0x90, 0x3D, 0x64, // note on 61, velocity 100
                                     0x10, 0xB0, 0x07, 0x64, // volume 100
                                     0x00, 0xFF, 0x2F, 0x00});
    const int rowHeight = 20;
    int status = -1;
    const std::string out = renderLog(s, track, rowHeight, &status);
    ASSERT_EQ(status, 0) << out;
    expectRows(Pixels((s / "log.png").string()),
               {{"header", {255, 255, 255}, 128},
                {"program change", {255, 255, 255}, 255},
                {"note on", {0, 255, 0}, 255},
                {"controller", {255, 0, 0}, 255},
                {"no fifth row", {0, 0, 0}, 0}},
               rowHeight);
}

} // namespace
