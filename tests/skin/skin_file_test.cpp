/*
 * Drives wh_skin::readSkinFile with a scripted host file. Each case sets the file's bytes, its
 * reported size, its status results and whether a read throws. The test checks the success flag,
 * the text handed back, and that no read asks for more than kMaxSkinTextBytes. It then hands the
 * same file to ImageMetadata::Serialise and the expected text to SerialiseText, and the two must
 * agree on type and frame width. A separate test covers a null file for both the reader and
 * SkinMetadata.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>

#include "font_metadata.h"
#include "image_metadata.h"
#include "mp_sdk_gui_host.h"
#include "skin_file.h"

namespace {

// A host file whose size and reads a case scripts.
class ScriptedFile final : public wh::IProtectedFile2 {
public:
    // reportedSize is kept apart from bytes, so a case can claim a size the content does not have.
    // askedSize stays -1 until a read happens.
    std::string bytes;
    wh::int64 reportedSize = 0;
    wh::int32 sizeResult = 0, readResult = 0;
    bool throwOnRead = false;
    wh::int64 askedSize = -1;

    // Answers -2 and a null object for every interface id.
    wh::int32 queryInterface(const wh::MpGuid&, void** object) override {
        if (object) *object = nullptr;
        return -2;
    }
    wh::int32 addRef() override { return 1; }
    wh::int32 release() override { return 1; }
    // Answers readResult whatever it copied, so a failing status can arrive with good bytes in the
    // buffer.
    wh::int32 readFileData(char* buffer, wh::int64 size, wh::int32) override {
        askedSize = size;
        if (throwOnRead) throw std::runtime_error("host fault");
        // Never more than the caller asked for, never more than there is.
        const auto n = static_cast<std::size_t>(
            std::min<wh::int64>(size, static_cast<wh::int64>(bytes.size())));
        std::memcpy(buffer, bytes.data(), n);
        return readResult;
    }
    wh::int32 readFileSize(wh::int64* size) override {
        *size = reportedSize;
        return sizeResult;
    }
};

struct FileCase {
    const char* name;
    std::string bytes;
    wh::int64 reportedSize;
    wh::int32 sizeResult, readResult;
    bool throwOnRead;
    bool ok;
    std::string text; // what the reader answers
};

// Cases print as their names in test listings.
void PrintTo(const FileCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

// 29 bytes in all. The Truncated case keeps the first 14, which cuts the second line after "fr".
const std::string kMeta = "type button\nframe_size 40 20\n";

class HostileSkinFiles : public testing::TestWithParam<FileCase> {};

TEST_P(HostileSkinFiles, ReadOrFallBack) {
    const FileCase& c = GetParam();
    ScriptedFile file;
    file.bytes = c.bytes;
    file.reportedSize = c.reportedSize;
    file.sizeResult = c.sizeResult;
    file.readResult = c.readResult;
    file.throwOnRead = c.throwOnRead;

    // Pre-filled so each case shows that a failure empties the text and a success replaces it
    // rather than appending to it.
    std::string text = "stale";
    const bool ok = wh_skin::readSkinFile(&file, text);
    EXPECT_EQ(ok, c.ok) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    // An askedSize of -1 means no read was made. Any read that was made must stay within the cap,
    // so HugeSize and JustOverCap can never be read at their reported size.
    if (file.askedSize >= 0) {
        EXPECT_LE(file.askedSize, wh_skin::kMaxSkinTextBytes);
    }

    // The metadata readers take the same text: the fallback is the defaults.
    ImageMetadata meta;
    // Reads the scripted file a second time, so it meets the same sizes, results and throw that
    // readSkinFile met.
    meta.Serialise(&file);
    ImageMetadata fromText;
    fromText.SerialiseText(c.text);
    EXPECT_EQ(meta.type, fromText.type) << c.name;
    EXPECT_EQ(meta.frameWidth, fromText.frameWidth) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileSkinFiles,
    testing::Values(
        FileCase{"Whole", kMeta, static_cast<wh::int64>(kMeta.size()), 0, 0, false, true, kMeta},
        FileCase{"Empty", "", 0, 0, 0, false, true, ""},
        FileCase{"Truncated", kMeta.substr(0, 14), 14, 0, 0, false, true, kMeta.substr(0, 14)},
        FileCase{"SizeFails", kMeta, static_cast<wh::int64>(kMeta.size()), -1, 0, false, false, ""},
        FileCase{"ReadFails", kMeta, static_cast<wh::int64>(kMeta.size()), 0, -1, false, false, ""},
        FileCase{"NegativeSize", kMeta, -5, 0, 0, false, false, ""},
        FileCase{"HugeSize", kMeta, wh::int64{1} << 40, 0, 0, false, false, ""},
        FileCase{"JustOverCap", kMeta, wh_skin::kMaxSkinTextBytes + 1, 0, 0, false, false, ""},
        FileCase{"Binary", std::string("\0\xff\x80type button\0\n\xfe", 17), 17, 0, 0, false, true,
                 std::string("\0\xff\x80type button\0\n\xfe", 17)},
        FileCase{"ReadThrows", kMeta, static_cast<wh::int64>(kMeta.size()), 0, 0, true, false, ""}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// With no file the reader fails and clears the text. Serialising from a null file drops the
// entries parsed from text before, so the font lookup for "a" answers a category of "default".
TEST(SkinFile, NoFileGivesDefaults) {
    std::string text = "stale";
    EXPECT_FALSE(wh_skin::readSkinFile(nullptr, text));
    EXPECT_TRUE(text.empty());
    SkinMetadata skin("global.txt");
    skin.SerialiseText("FONT_CATEGORY a");
    skin.Serialise(nullptr);
    EXPECT_TRUE(skin.entries().empty());
    EXPECT_EQ(skin.getFont("a")->category, "default");
}

} // namespace
