// The boundary of every module file as the host meets it, the same on every build: the
// one export, the factory, the creation of every module its description lists, and
// text pins carrying characters beyond U+FFFF (a surrogate pair with 2-byte wchar_t).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "audio_files.h"
#include "audio_host.h"
#include "event_list.h"
#include "module_driver.h"
#include "module_file.h"
#include "mp_sdk_audio_interfaces.h"
#include "mp_text_convert.h"
#include "ref_ledger.h"

namespace {

// getline splits on commas; "a,b," gives {a, b}, since a trailing comma adds no empty name.
std::vector<std::string> BoundaryFiles() {
    std::vector<std::string> names;
    std::stringstream list(WH_BOUNDARY_FILES);
    for (std::string name; std::getline(list, name, ',');) names.push_back(name);
    return names;
}

std::string ModulePath(const std::string& name) { return wh_test::builtModulePath(name); }

struct Described {
    std::wstring id;
    int subType;
};

// The modules of the description beside the module file.
std::vector<Described> Description(const std::string& name) {
    const std::string path = ModulePath(name);
    // Drops the last four characters of the module path and adds ".json", so a path ending in
    // ".abc" maps to the description beside it.
    std::ifstream in(path.substr(0, path.size() - 4) + ".json", std::ios::binary);
    // A missing or malformed description throws here, which fails the test.
    const nlohmann::json description = nlohmann::json::parse(in);
    std::vector<Described> modules;
    for (const auto& m : description.at("modules"))
        modules.push_back({wh::wideFromUtf8(m.at("id").get<std::string>()), m.value("subtype", 0)});
    return modules;
}

class ModuleFileBoundary : public ::testing::TestWithParam<std::string> {};

TEST_P(ModuleFileBoundary, EntryHandsOutOneFactory) {
    wh_host::ModuleFile file(ModulePath(GetParam()));
    void* first = nullptr;
    void* second = nullptr;
    // The export is called twice; the same pointer both times shows one factory per module file.
    ASSERT_EQ(file.entry()(&first), wh::MP_OK);
    ASSERT_EQ(file.entry()(&second), wh::MP_OK);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    auto* unknown = static_cast<wh::IMpUnknown*>(first);

    struct Query {
        const wh::MpGuid* iid;
        wh::int32 result;
    };
    const Query queries[] = {{&wh::MP_IID_UNKNOWN, wh::MP_OK},
                             {&wh::MP_IID_FACTORY, wh::MP_OK},
                             {&wh::MP_IID_FACTORY2, wh::MP_OK},
                             {&wh::MP_IID_PLUGIN2, wh::MP_NOSUPPORT},
                             {&wh::MP_IID_HOST, wh::MP_NOSUPPORT}};
    for (const Query& q : queries) {
        // Seeded non-null so a failing query is seen to write null, not leave the pointer as it
        // was.
        void* object = &first; // must be overwritten either way
        EXPECT_EQ(unknown->queryInterface(*q.iid, &object), q.result);
        if (q.result == wh::MP_OK) {
            // Every supported interface answers with the factory's own address.
            EXPECT_EQ(object, first);
        } else {
            EXPECT_EQ(object, nullptr);
        }
    }
    wh::int32 version = 0;
    wchar_t text[64] = {};
    // 64 is the buffer length in wchar_t units.
    EXPECT_EQ(file.factory()->getSdkInformation(version, 64, text), wh::MP_OK);
    EXPECT_EQ(version, 30800);
    EXPECT_GT(std::wstring(text).size(), 0u);
}

TEST_P(ModuleFileBoundary, CreatesEveryDescribedModule) {
    wh_host::ModuleFile file(ModulePath(GetParam()));
    const std::vector<Described> modules = Description(GetParam());
    ASSERT_FALSE(modules.empty());
    for (const Described& m : modules) {
        SCOPED_TRACE(wh::utf8FromWide(m.id));
        wh_host::RefLedger ledger;
        wh_host::AudioHost host(ledger, 64, 48000.0f);
        void* object = nullptr;
        // Subtype 0 is created with the audio host's unknown; other subtypes go through
        // createInstance2 with no host.
        const wh::int32 result =
            m.subType == 0
                ? file.factory()->createInstance(m.id.c_str(), m.subType, host.unknown(), &object)
                : file.factory()->createInstance2(m.id.c_str(), m.subType, &object);
        ASSERT_EQ(result, wh::MP_OK);
        ASSERT_NE(object, nullptr);
        auto* unknown = static_cast<wh::IMpUnknown*>(object);
        if (m.subType == 0) {
            void* plugin = nullptr;
            // The reference gained by the query is dropped at once, so the final release can reach
            // zero.
            EXPECT_EQ(unknown->queryInterface(wh::MP_IID_PLUGIN2, &plugin), wh::MP_OK);
            if (plugin) static_cast<wh::IMpUnknown*>(plugin)->release();
        }
        // The test holds the only reference, so release must answer 0; the ledger then shows
        // whether the module's host references balance.
        EXPECT_EQ(unknown->release(), 0);
        EXPECT_TRUE(ledger.balanced()) << ledger.report();
    }
    // Seeded non-null again: an unknown id must fail with MP_NOSUPPORT and still clear object.
    void* object = &file;
    EXPECT_EQ(file.factory()->createInstance2(L"No such module", 0, &object), wh::MP_NOSUPPORT);
    EXPECT_EQ(object, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Built, ModuleFileBoundary, ::testing::ValuesIn(BoundaryFiles()),
                         [](const auto& info) {
                             // gtest parameter names take only letters, digits and underscores, so
                             // any other byte, such as '-' or '.', becomes '_'.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

std::string Bytes(const std::wstring& text) {
    // The raw bytes of the wide text, so comparisons see the exact units whatever the width of
    // wchar_t.
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// The wide text of a code point list, as the platform's wchar_t holds it.
std::wstring Wide(std::initializer_list<char32_t> codes) {
    std::wstring text;
    // appendCodePoint adds one unit, or a surrogate pair when wchar_t is 2 bytes, which is what
    // the units column counts.
    for (char32_t c : codes) wh::appendCodePoint(text, c);
    return text;
}

TEST(TextPins, CharactersBeyondTheBasicPlaneCrossTheBoundary) {
    struct Case {
        const char* name;
        std::wstring text;
        size_t units; // wchar_t units of the text on this build
        std::string utf8;
    };
    // Unit counts depend on the build: "A" plus one code point beyond U+FFFF is 3 units with
    // 2-byte wchar_t and 2 with 4-byte.
    const bool utf16 = sizeof(wchar_t) == 2;
    // The last two cases are built from raw units, and each unpaired or misordered surrogate must
    // come out as the same three-byte sequence.
    const Case cases[] = {
        {"pair after ascii", Wide({U'A', 0x1F3B5}), utf16 ? 3u : 2u, "A\xF0\x9F\x8E\xB5"},
        {"first beyond", Wide({0x10000}), utf16 ? 2u : 1u, "\xF0\x90\x80\x80"},
        {"last code point", Wide({0x10FFFF}), utf16 ? 2u : 1u, "\xF4\x8F\xBF\xBF"},
        {"mixed planes", Wide({0xE9, 0x20AC, 0x1D11E, U'z'}), utf16 ? 5u : 4u,
         "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"
         "z"},
        {"lone high surrogate", std::wstring(1, static_cast<wchar_t>(0xD83C)), 1u, "\xEF\xBF\xBD"},
        {"pair in wrong order",
         std::wstring{static_cast<wchar_t>(0xDFB5), static_cast<wchar_t>(0xD83C)}, 2u,
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    wh_host::ModuleFile file(ModulePath("boundary_probe"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Confirms this build's wchar_t width gives the expected unit count before the text is
        // sent.
        ASSERT_EQ(c.text.size(), c.units);
        wh_host::RefLedger ledger;
        wh_host::AudioHost host(ledger, 64, 48000.0f);
        void* object = nullptr;
        // A fresh module, host and ledger per case, so records from an earlier case are never
        // read.
        ASSERT_EQ(file.factory()->createInstance(L"Boundary Text", 0, host.unknown(), &object),
                  wh::MP_OK);
        auto* unknown = static_cast<wh::IMpUnknown*>(object);
        void* p = nullptr;
        ASSERT_EQ(unknown->queryInterface(wh::MP_IID_PLUGIN2, &p), wh::MP_OK);
        auto* plugin = static_cast<wh::IMpPlugin2*>(p);
        ASSERT_EQ(plugin->open(), wh::MP_OK);
        wh_host::EventListBuilder events;
        // The case text and a graph start go in one event list, processed as one 64-sample block.
        events.textValue(0, 0, c.text).graphStart(0);
        ASSERT_EQ(plugin->process(64, events.list()), wh::MP_OK);

        std::vector<std::string> echoed, utf8;
        // Only value records count: pin 1 carries the text echoed back, pin 2 its UTF-8 form.
        for (const auto& r : host.records()) {
            if (r.kind != wh_host::AudioHost::Kind::Value) continue;
            if (r.pinId == 1) echoed.emplace_back(host.bytes(r));
            if (r.pinId == 2) utf8.emplace_back(host.bytes(r));
        }
        // The last value the module sent on each output (the first block may also carry
        // their initial values).
        ASSERT_FALSE(echoed.empty());
        EXPECT_EQ(echoed.back(), Bytes(c.text)); // the units come back as they went
        ASSERT_FALSE(utf8.empty());
        EXPECT_EQ(utf8.back(), c.utf8);
        // Both the plugin interface and the object are released before the ledger is checked.
        plugin->release();
        unknown->release();
        EXPECT_TRUE(ledger.balanced()) << ledger.report();
    }
}

// The host's audio files on this build (a library of its own here, plain WAV in the
// Windows build): every sample format makes the round trip within two steps of its
// resolution (writers differ in scaling by 2^(bits-1) or 2^(bits-1) - 1).
TEST(HostAudioFiles, WavRoundTripInEveryFormat) {
    struct Case {
        const char* format;
        double tolerance;
    };
    // The empty format takes the writer's default and, like float and double, must round-trip
    // exactly; pcm32 uses a fixed 2e-9.
    const Case cases[] = {{"", 0.0},
                          {"float", 0.0},
                          {"double", 0.0},
                          {"pcm16", 2.0 / 32768},
                          {"pcm24", 2.0 / 8388608},
                          {"pcm32", 2e-9}};
    // Eight interleaved samples form four stereo frames.
    const std::vector<float> samples = {0.0f, -1.0f, 0.5f, -0.25f, 0.999f, -0.001f, 0.125f, 0.75f};
    const auto dir = std::filesystem::temp_directory_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string path =
            (dir / ("boundary_round_trip_" + std::string(c.format) + ".wav")).string();
        {
            wh_host::AudioFileWriter writer(path, 2, 44100, c.format);
            // write takes a frame count: two frames, four samples, per call.
            writer.write(samples.data(), 2);
            writer.write(samples.data() + 4, 2);
            // commit creates the file; without it the writer leaves nothing, as the last part
            // checks.
            writer.commit();
        }
        const wh_host::AudioData data = wh_host::readAudioFile(path);
        // Removed before the checks so a failed expectation leaves no file behind.
        std::remove(path.c_str());
        EXPECT_EQ(data.channels, 2);
        EXPECT_EQ(data.sampleRate, 44100);
        ASSERT_EQ(data.frames, 4);
        // Samples are compared interleaved, in the order written.
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_NEAR(data.samples[i], samples[i], c.tolerance) << i;
    }
    // A writer that does not finish leaves nothing behind.
    const std::string unfinished = (dir / "boundary_unfinished.wav").string();
    {
        wh_host::AudioFileWriter writer(unfinished, 1, 48000, "pcm16");
        // No commit: leaving this scope must discard the partial file.
        writer.write(samples.data(), 4);
    }
    EXPECT_FALSE(std::filesystem::exists(unfinished));
    // Reading the absent file must throw HostError, not return empty data.
    EXPECT_THROW(wh_host::readAudioFile(unfinished), wh_host::HostError);
}

} // namespace
