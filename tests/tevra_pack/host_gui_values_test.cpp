// A constant, a reset module and a list joiner through `wh-host gui`, as a person would
// drive them: what they send after the session's steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

const std::string kPack = std::string(WH_MODULE_DIR) + "/Tevra-Pack.whm";

std::vector<std::string> gui(const std::string& id, const std::string& steps, int* status) {
    const std::string out = wh_test::runProgram(
        std::string(WH_HOST_EXE) + " gui " + kPack + " '" + id + "' " + steps, status);
    std::vector<std::string> lines;
    for (size_t begin = 0; begin < out.size();) {
        const size_t end = out.find('\n', begin);
        lines.push_back(out.substr(begin, end - begin));
        begin = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
}

// The last n lines.
std::vector<std::string> tail(const std::vector<std::string>& lines, size_t n) {
    return std::vector<std::string>(
        lines.end() - static_cast<std::ptrdiff_t>(std::min(n, lines.size())), lines.end());
}

TEST(HostGui, AConstantCopiesItsInput) {
    int status = -1;
    const auto lines = gui("Tevra-Constant Text", "--pin 'Value In=h\xc3\xa9, 1.5'", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tail(lines, 1), std::vector<std::string>{"Value Out=h\xc3\xa9, 1.5"});
}

// A float -0 prints as -0 in both forms.
TEST(HostGui, AConstantSendsMinusZeroAsMinusZero) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "Value Out=-0"},
        {" --json", "{\"index\":1,\"pin\":\"Value Out\",\"value\":-0}"},
    };
    for (const auto& [form, want] : cases) {
        int status = -1;
        const auto lines =
            gui("Tevra-Constant Float",
                std::string("--pin 'Value In=-1' --pin 'Value In=-0'") + form, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(tail(lines, 1), std::vector<std::string>{want}) << form;
    }
}

TEST(HostGui, AResetModuleResetsOnRelease) {
    int status = -1;
    const auto lines =
        gui("Tevra-Reset", "--pin Default=5 --pin Reset=true --pin Reset=false", &status);
    EXPECT_EQ(status, 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Value=5", 0), 0u) << lines.back();
}

// The joiner answers -1 for its item pins and takes the values all the same;
// the session prints those answers and goes on. A split of a shorter list
// repeats its last entry, and the list is sent again on the next tick.
TEST(HostGui, AJoinerJoinsAndSplits) {
    int status = -1;
    const auto lines = gui("Tevra-Texts to List",
                           "--pin 'Item 1=a' --pin 'Item 2=b' --pin 'List=x, y' --wait 5", &status);
    EXPECT_EQ(status, 0);
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("setPin Item 1: -1"));
    EXPECT_TRUE(has("List=a, b,  ,  ,  ,  ,  ,  "));
    EXPECT_TRUE(has("Item 2= y"));
    EXPECT_TRUE(has("Item 8= y"));
    EXPECT_EQ(tail(lines, 2), (std::vector<std::string>{"List=x,  y,  y,  y,  y,  y,  y,  y",
                                                        "List=x,  y,  y,  y,  y,  y,  y,  y"}));
}

} // namespace
