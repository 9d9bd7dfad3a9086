// The pack's GUI modules through `wh-host gui`: what a person sees of Erase
// Text, Filename Split, Merge Text and Text File (with its dialog answered).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "program_run.h"
#include "scratch_dir.h"

namespace {

const std::string kPack = std::string(WH_MODULE_DIR) + "/Tevra-Pack.whm";

// Runs wh-host gui over the pack with the given arguments appended to one command line, and
// returns what it printed. The exit status goes to *status.
std::string gui(const std::string& args, int* status) {
    return wh_test::runProgram(std::string(WH_HOST_EXE) + " gui " + kPack + " " + args, status);
}

// A newline is put in front of the output and on both sides of the line, so only whole lines
// match. "Result=xx" does not match "Result=x", and a last line without a newline after it is
// never found.
bool has(const std::string& out, const std::string& line) {
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

TEST(WhHostGui, TextUtilities) {
    const struct {
        const char* args;
        std::vector<std::string> lines;
    } cases[] = {
        {"\"Tevra-Erase Text\" --pin Erase=ab --pin Text=xababx", {"Result=xx"}},
        {"\"Tevra-Erase Text\" --pin Erase=ab --pin Text=aabb --pin Text=x", {"Result=x"}},
        {"\"Tevra-Filename Split\" --pin \"Full Path=/a/b.tar.gz\"",
         {"Folder=/a", "Name=b.tar", "Extension=gz"}},
        {"\"Tevra-Merge Text\" --subtype 1 --pin Separator=- --pin \"Input 1=a\" --pin \"Input "
         "3=c\"",
         {"Result=a--c-"}},
    };
    // Each case must exit with 0 and print every expected line. The arguments and the full output
    // go into any failure message.
    for (const auto& c : cases) {
        int status = -1;
        const std::string out = gui(c.args, &status);
        EXPECT_EQ(status, 0) << c.args << "\n" << out;
        for (const std::string& line : c.lines) EXPECT_TRUE(has(out, line)) << line << "\n" << out;
    }
}

TEST(WhHostGui, TextFileSavesAndLoadsThroughTheDialog) {
    const wh_test::ScratchDir dir;
    const std::string file = (dir / "notes.txt").string();
    int status = -1;
    // --dialog answers the save dialog with the scratch file. Save goes true then false, and the
    // test expects Done to print both true and false.
    const std::string saved = gui("\"Tevra-Text File\" --pin Text=hello --dialog " + file +
                                      " --pin Save=true --pin Save=false",
                                  &status);
    EXPECT_EQ(status, 0) << saved;
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hello");
    EXPECT_TRUE(has(saved, "Path=" + file)) << saved;
    EXPECT_TRUE(has(saved, "Done=true")) << saved;
    EXPECT_TRUE(has(saved, "Done=false")) << saved;

    // A bare name where --files points, loaded through the host's resolution.
    const std::string loaded = gui("\"Tevra-Text File\" --files " + dir.path().string() +
                                       " --dialog " + file + " --pin Load=true --pin Load=false",
                                   &status);
    EXPECT_EQ(status, 0) << loaded;
    EXPECT_TRUE(has(loaded, "Path=notes.txt")) << loaded;
    EXPECT_TRUE(has(loaded, "Text=hello")) << loaded;
    EXPECT_FALSE(has(loaded, "Done=true")) << "no pulse after a load\n" << loaded;
}

} // namespace
