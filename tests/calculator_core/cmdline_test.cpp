/*
 * Checks how CmdLineParser turns a program's argument list into parameters and named options, and
 * how it reads them back. The first argument is the program path; it is kept only in `arguments`.
 * An argument starting with "-", "--" or "/" becomes an option, whose name ends at the first "=",
 * or at the first ":" when there is no "=", and whose value is the rest. Other arguments are
 * parameters. findOption finds the n-th option with an exactly equal name, and getFloat reads the
 * first one as a float. The constructor parses the arguments recorded with setProcessArguments, or
 * else the process's own command line.
 */
#include "CmdLineParser.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

using console::CmdLineParser;

namespace {

using Strings = std::vector<std::wstring>;

// `names` and `values` are parallel: the value at index i belongs to the name at index i.
struct SplitCase {
    Strings args; // after the program path
    Strings parameters;
    Strings names;
    Strings values;
};

// A bare prefix gives an empty name, and a missing value gives an empty one. Only one or two
// leading dashes are removed, so "---a" keeps a dash in its name. Without a prefix, "x=1" stays a
// parameter.
const SplitCase splitCases[] = {
    {{L"a", L"-tempo=90", L"b"}, {L"a", L"b"}, {L"tempo"}, {L"90"}},
    {{L"--tempo=140"}, {}, {L"tempo"}, {L"140"}},
    {{L"/freq:2.5"}, {}, {L"freq"}, {L"2.5"}},
    {{L"-tempo"}, {}, {L"tempo"}, {L""}},
    {{L"--a:b=c"}, {}, {L"a:b"}, {L"c"}}, // "=" is looked for before ":"
    {{L"--a=b:c"}, {}, {L"a"}, {L"b:c"}},
    {{L"-x:y:z"}, {}, {L"x"}, {L"y:z"}},
    {{L"-"}, {}, {L""}, {L""}},
    {{L"--"}, {}, {L""}, {L""}},
    {{L"/"}, {}, {L""}, {L""}},
    {{L"---a"}, {}, {L"-a"}, {L""}},
    {{L"-=5"}, {}, {L""}, {L"5"}},
    {{L"--x:"}, {}, {L"x"}, {L""}},
    {{L""}, {L""}, {}, {}}, // an empty argument is a parameter
    {{L"x=1", L"tempo"}, {L"x=1", L"tempo"}, {}, {}},
    {{L"-Tempo=1", L"-tempo=2", L"-tempo"}, {}, {L"Tempo", L"tempo", L"tempo"}, {L"1", L"2", L""}},
};

class CmdLineSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CmdLineSplit, SortsArgumentsIntoParametersAndOptions) {
    const SplitCase& c = GetParam();
    // The program path is prepended so that each case's arguments start at index 1, as they do in
    // a real argv.
    Strings args{L"/usr/bin/brv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CmdLineParser p;
    // parse returns the count of all arguments, the program path included.
    EXPECT_EQ(p.parse(args), static_cast<int>(args.size()));
    EXPECT_EQ(p.arguments, args);
    EXPECT_EQ(p.parameters, c.parameters);
    EXPECT_EQ(p.optionNames, c.names);
    EXPECT_EQ(p.optionValues, c.values);
}

INSTANTIATE_TEST_SUITE_P(Cases, CmdLineSplit, ::testing::ValuesIn(splitCases));

// A lone first argument is the program path even when it looks like an option. An empty list
// returns 0 and leaves `arguments` empty.
TEST(CmdLineParser, ProgramPathIsNeverAnOptionOrParameter) {
    CmdLineParser p;
    EXPECT_EQ(p.parse({L"--tempo=5"}), 1);
    EXPECT_TRUE(p.optionNames.empty());
    EXPECT_TRUE(p.parameters.empty());
    EXPECT_EQ(p.parse({}), 0);
    EXPECT_TRUE(p.arguments.empty());
}

// The second parse must replace the lists, not append to them, or `parameters` would hold "x"
// twice.
TEST(CmdLineParser, ParsingAgainGivesTheSameLists) {
    CmdLineParser p;
    const Strings args{L"brv", L"x", L"-a=1"};
    p.parse(args);
    p.parse(args);
    EXPECT_EQ(p.arguments, args);
    EXPECT_EQ(p.parameters, Strings{L"x"});
    EXPECT_EQ(p.optionNames, Strings{L"a"});
}

// `n` counts occurrences from 0; `index` is the expected position in optionNames and optionValues.
struct FindCase {
    std::wstring name;
    std::size_t n;
    bool found;
    std::size_t index;
};

TEST(CmdLineParser, FindOptionCountsOccurrencesOfTheExactName) {
    CmdLineParser p;
    // The options come out as tempo (0), freq (1), tempo (2) and Tempo (3); "p" is a parameter. So
    // "tempo" with n = 1 finds index 2.
    p.parse({L"brv", L"-tempo=1", L"p", L"--freq=2", L"/tempo:3", L"-Tempo=4"});
    const FindCase cases[] = {
        {L"tempo", 0, true, 0}, {L"tempo", 1, true, 2}, {L"tempo", 2, false, 0},
        {L"freq", 0, true, 1},  {L"Tempo", 0, true, 3}, {L"TEMPO", 0, false, 0},
        {L"p", 0, false, 0},    {L"", 0, false, 0},
    };
    for (const FindCase& c : cases) {
        // Starting at 99 shows that a miss sets the index to 0 rather than leaving it as it was.
        std::size_t index = 99;
        EXPECT_EQ(p.findOption(c.name, index, c.n), c.found)
            << std::string(c.name.begin(), c.name.end()) << " " << c.n;
        EXPECT_EQ(index, c.index);
    }
}

struct FloatCase {
    std::wstring arg;
    float expected;
};

// Leading spaces are skipped and trailing junk is ignored, so "  -2.5e1x" reads as -25. "inf",
// "nan" and hex text read as 0.
const FloatCase floatCases[] = {
    {L"--tempo=90", 90.0f},
    {L"--tempo=98.5", 98.5f},
    {L"-tempo:  -2.5e1x", -25.0f},
    {L"--tempo=.5", 0.5f},
    {L"--tempo=abc", 0.0f}, // not a number reads as 0, not as the
                            // default
    {L"--tempo", 0.0f},     // no value reads as 0 as well
    {L"--tempo=inf", 0.0f},
    {L"--tempo=nan", 0.0f},
    {L"--tempo=0x10", 0.0f},
    {L"--tempo=1e999", FLT_MAX}, // saturates instead of becoming infinite
    {L"--tempo=-1e39", -FLT_MAX},
    {L"--Tempo=5", 3.0f}, // names are exact: the later "tempo" is the
                          // first of that name
};

class CmdLineFloat : public ::testing::TestWithParam<FloatCase> {};

TEST_P(CmdLineFloat, ReadsTheFirstOptionAsANumber) {
    CmdLineParser p;
    // The case's argument comes before "--tempo=3", so the first "tempo" decides the result. The
    // default of 7 is never returned, because a "tempo" option is always present.
    p.parse({L"brv", GetParam().arg, L"--tempo=3"});
    EXPECT_EQ(p.getFloat(L"tempo", 7.0f), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CmdLineFloat, ::testing::ValuesIn(floatCases));

TEST(CmdLineParser, AbsentOptionGivesTheDefault) {
    CmdLineParser p;
    p.parse({L"brv", L"x"});
    // The default is returned only when no option of that name exists at all.
    EXPECT_EQ(p.getFloat(L"freq", 2.5f), 2.5f);
}

TEST(CmdLineParser, ReadsTheRecordedProcessArgumentsAsUtf8) {
    // "caf\xC3\xA9" is valid UTF-8, while 0xFF can start no UTF-8 sequence.
    const char* argv[] = {"/opt/brv", "--tempo=140", "caf\xC3\xA9", "bad\xFF", nullptr};
    CmdLineParser::setProcessArguments(4, argv);
    CmdLineParser p; // the constructor parses
    // Cleared right after construction so that later tests read the real command line instead of
    // this list.
    CmdLineParser::setProcessArguments(0, nullptr);
    EXPECT_EQ(p.arguments.size(), 4u);
    EXPECT_EQ(p.getFloat(L"tempo", 0.0f), 140.0f);
    // Bytes that are not UTF-8 are replaced, never dropped or misread.
    EXPECT_EQ(p.parameters, (Strings{L"caf\u00e9", L"bad\ufffd"}));
}

TEST(CmdLineParser, WithoutRecordedArgumentsReadsTheKernelsCommandLine) {
    // Clears anything an earlier test recorded, so the constructor falls back to the process's own
    // command line.
    CmdLineParser::setProcessArguments(0, nullptr);
    CmdLineParser p;
    ASSERT_FALSE(p.arguments.empty());
    const std::wstring self = L"calculator_core_tests";
    const std::wstring& first = p.arguments.front();
    ASSERT_GE(first.size(), self.size());
    EXPECT_EQ(first.substr(first.size() - self.size()), self);
    // ctest starts each test with its filter, which must come out as an option.
    std::size_t index = 0;
    // Checked only when the option is present, since the test can also be run without a filter.
    if (p.findOption(L"gtest_filter", index)) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string full = std::string(info->test_suite_name()) + "." + info->name();
        EXPECT_EQ(p.optionValues[index], std::wstring(full.begin(), full.end()));
    }
}

} // namespace
