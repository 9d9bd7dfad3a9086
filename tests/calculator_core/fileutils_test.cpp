/*
 * Tests path and number helpers: changeExtension and normalizeSeparators run over tables of input
 * and expected output, with each row as its own parameterized gtest case, and intToWString runs
 * over an inline table. exePathWithExtension is checked against the canonical /proc/self/exe of
 * the running test binary. platform::readLinkWhole is checked against symlinks made in a scratch
 * folder.
 */
#include "Fileutils.h"
#include "platform/Platform.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <unistd.h>

namespace {

struct ExtensionCase {
    std::wstring path, extension, expected;
};

// Only the last path component can hold the extension, so "/opt/v1.6/brv" gains ".ini" instead of
// losing "6". A leading dot in the new extension is not doubled, an empty extension drops the old
// one with its dot, and an empty path stays empty.
const ExtensionCase extensionCases[] = {
    {L"C:\\Program Files\\brv.exe", L"ini", L"C:\\Program Files\\brv.ini"},
    {L"/opt/tools/brv", L"ini", L"/opt/tools/brv.ini"},
    {L"/opt/v1.6/brv", L"ini", L"/opt/v1.6/brv.ini"}, // a dotted folder is no extension
    {L"D:\\a.b\\brv", L"ini", L"D:\\a.b\\brv.ini"},
    {L"C:brv", L"ini", L"C:brv.ini"},
    {L"C:brv.exe", L"ini", L"C:brv.ini"},
    {L"archive.tar.gz", L"zip", L"archive.tar.zip"}, // only the last extension goes
    {L"brv.exe", L".ini", L"brv.ini"},
    {L"brv.exe", L"", L"brv"},
    {L"brv.", L"ini", L"brv.ini"},
    {L"folder.d/", L"ini", L"folder.d/.ini"},
    {L"", L"ini", L""},
};

class ChangeExtension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ChangeExtension, ReplacesTheLastExtensionOfTheLastComponent) {
    EXPECT_EQ(changeExtension(GetParam().path, GetParam().extension), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangeExtension, ::testing::ValuesIn(extensionCases));

struct SeparatorCase {
    std::wstring path, expected;
};

// Both slash kinds become backslashes and runs collapse to one, except a leading pair, which is
// kept whole: "//server" and "/\server" both give two backslashes.
const SeparatorCase separatorCases[] = {
    {L"C:/tools//brv\\\\x/brv.exe", L"C:\\tools\\brv\\x\\brv.exe"},
    {L"//server/share//brv.exe", L"\\\\server\\share\\brv.exe"},
    {L"\\\\server\\share", L"\\\\server\\share"},
    {L"/\\server", L"\\\\server"},
    {L"///server", L"\\\\server"}, // the leading pair stays, the third goes
    {L"a//", L"a\\"},
    {L"/", L"\\"},
    {L"a", L"a"},
    {L"", L""},
};

class NormalizeSeparators : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(NormalizeSeparators, UnifiesAndCollapsesSeparators) {
    std::wstring path = GetParam().path;
    normalizeSeparators(path);
    EXPECT_EQ(path, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NormalizeSeparators, ::testing::ValuesIn(separatorCases));

TEST(IntToWString, PadsWithZerosToTheWidth) {
    struct Case {
        int value, width;
        std::wstring expected;
    } cases[] = {
        {1, 2, L"01"},
        {9, 2, L"09"},
        {12, 2, L"12"},
        {100, 2, L"100"},
        {123, 2, L"123"},
        {5, 0, L"5"},
        {0, 3, L"000"},
        {7, -1, L"7"},
        {-5, 3, L"-005"},
        {-5, 0, L"-5"},
        {INT_MIN, 0, L"-2147483648"},
    };
    // The width counts digits only, so -5 at width 3 gives "-005", and a width of 0 or below means
    // no padding. INT_MIN is included because its magnitude has no positive int.
    for (const Case& c : cases)
        EXPECT_EQ(intToWString(c.value, c.width), c.expected) << c.value << " " << c.width;
}

TEST(ExePathWithExtension, IsTheRunningProgramsOwnPathWithTheNewExtension) {
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
    // Without a dot in the name, an empty extension must give the path unchanged and "ini" must
    // append ".ini"; both expectations below rely on this.
    ASSERT_FALSE(self.has_extension()); // the test program's name has no dot
    EXPECT_EQ(exePathWithExtension(L""), self.wstring());
    const std::wstring settings = exePathWithExtension(L"ini");
    EXPECT_EQ(settings, self.wstring() + L".ini");
    // A native path: usable to open a file beside the program.
    EXPECT_EQ(std::filesystem::path(settings).parent_path(), self.parent_path());
}

// The size argument caps the target length accepted: equal to the target's length succeeds, one
// byte below fails, and then the output is emptied rather than left holding a cut path.
TEST(ReadLinkWhole, NeverHandsOutACutPath) {
    testsupport::ScratchDir dir;
    const std::string link = (dir / "link").string();
    // Lengths around the first buffer size and far beyond it.
    for (std::size_t length : {1u, 255u, 256u, 257u, 1000u, 4000u}) {
        // Target is "/" plus length-1 letters, exactly length bytes.
        const std::string target = "/" + std::string(length - 1, 'a');
        ::unlink(link.c_str());
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        // Preset so the check below shows the output is replaced, not appended to.
        std::string got = "stale";
        EXPECT_TRUE(platform::readLinkWhole(link, length, got)) << length;
        EXPECT_EQ(got, target);
        EXPECT_TRUE(platform::readLinkWhole(link, 8192, got)) << length;
        EXPECT_EQ(got, target);
        EXPECT_FALSE(platform::readLinkWhole(link, length - 1, got)) << length;
        EXPECT_TRUE(got.empty());
    }
    std::string got;
    // A link that does not exist returns false.
    EXPECT_FALSE(platform::readLinkWhole((dir / "missing").string(), 8192, got));
}

} // namespace
