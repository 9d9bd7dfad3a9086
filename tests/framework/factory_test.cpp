// The factory of a module file, driven through MP_GetFactory of the loaded
// probe file.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "mp_text_convert.h"
#include "probe_support.h"
#include "program_run.h"

using fw_test::probeFile;

namespace {

// Drives the probe file's factory and its MP_GetFactory entry. Each create is done both with an
// audio host, through createInstance, and without one, through createInstance2. A RefLedger counts
// the host references, and every test checks after the host's scope ends that all of them were
// given back. Further tests cover the factory's interfaces, its fixed reference count, the
// truncation of the SDK information text, the symbols the file exports and the errors raised when
// a file fails to load. NOT_NULL is a non-null value put in each out-pointer, so a failing call
// can be seen to clear it to nullptr.
void* const NOT_NULL = reinterpret_cast<void*>(0x1);

// result is the expected answer of the create call, and object says whether a non-null object must
// come back.
struct CreateCase {
    const wchar_t* id;
    wh::int32 subType;
    wh::int32 result;
    bool object;
};

// Gives each parameter a readable name in test output.
void PrintTo(const CreateCase& c, std::ostream* os) {
    *os << wh::utf8FromWide(c.id) << " sub-type " << c.subType;
}

class CreateTest : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CreateTest, AnswersAndObjectAsRegistered) {
    const CreateCase& c = GetParam();
    // Each registration case runs twice: with a host through createInstance and without one
    // through createInstance2.
    for (bool withHost : {true, false}) {
        // The ledger is declared outside the host's block so that balanced() can be checked after
        // the host is destroyed.
        wh_host::RefLedger ledger;
        {
            wh_host::AudioHost host(ledger, 64, 44100.0f);
            void* object = NOT_NULL;
            const wh::int32 result =
                withHost ? probeFile().factory()->createInstance(c.id, c.subType, host.unknown(),
                                                                 &object)
                         : probeFile().factory()->createInstance2(c.id, c.subType, &object);
            EXPECT_EQ(result, c.result) << (withHost ? "createInstance" : "createInstance2");
            EXPECT_EQ(object != nullptr, c.object);
            if (object) {
                auto* unknown = static_cast<wh::IMpUnknown*>(object);
                void* plugin = nullptr;
                // Asking the object for the plugin interface must give back the same pointer.
                EXPECT_EQ(unknown->queryInterface(wh::MP_IID_PLUGIN2, &plugin), wh::MP_OK);
                EXPECT_EQ(plugin, object) << "the main interface of an audio module";
                // This release gives back the reference that queryInterface handed out, so the
                // count returns to one before the final release.
                static_cast<wh::IMpUnknown*>(plugin)->release();
                if (withHost) {
                    // While the object lives, it holds exactly one reference on the host.
                    EXPECT_EQ(ledger.heldBy("audio host"), 1);
                }
                // The last release answers 0, so the object held no other references to itself.
                EXPECT_EQ(unknown->release(), 0);
            }
        }
        EXPECT_TRUE(ledger.balanced()) << ledger.report();
    }
}

// Ids match exactly: a change of letter case, a prefix or a trailing space is refused. "Probe
// Null" answers 0 but hands out no object.
INSTANTIATE_TEST_SUITE_P(
    Registrations, CreateTest,
    ::testing::Values(CreateCase{L"Probe Pass", 0, 0, true},
                      CreateCase{L"Probe Pass", 2, -2, false}, // wrong sub-type
                      CreateCase{L"Probe Pass", 1, -2, false},
                      CreateCase{L"probe pass", 0, -2, false},  // other letter case
                      CreateCase{L"Probe Pas", 0, -2, false},   // a prefix
                      CreateCase{L"Probe Pass ", 0, -2, false}, // an extension
                      CreateCase{L"", 0, -2, false},
                      CreateCase{L"Probe Throw", 0, -1, false}, // throwing constructor
                      CreateCase{L"Probe Dup", 0, 0, true},     // the first registration stays
                      CreateCase{L"Probe No Create", 0, -2, false},
                      CreateCase{L"Probe Null", 0, 0, false}));

// Throwing from the host setup must still free the object and return any host references it took.
// The ledger check after the scope shows this.
TEST(Factory, ObjectThatThrowsInSetHostIsReleasedAndItsHostReferencesWithIt) {
    wh_host::RefLedger ledger;
    {
        wh_host::AudioHost host(ledger, 64, 44100.0f);
        void* object = NOT_NULL;
        EXPECT_EQ(
            probeFile().factory()->createInstance(L"Probe Throw Host", 0, host.unknown(), &object),
            wh::MP_FAIL);
        EXPECT_EQ(object, nullptr);
    }
    EXPECT_TRUE(ledger.balanced()) << ledger.report();
}

// A throwing constructor must leave the factory able to create the next module.
TEST(Factory, StaysUsableAfterAThrowingCreate) {
    void* object = nullptr;
    EXPECT_EQ(probeFile().factory()->createInstance2(L"Probe Throw", 0, &object), wh::MP_FAIL);
    EXPECT_EQ(probeFile().factory()->createInstance2(L"Probe Pass", 0, &object), wh::MP_OK);
    ASSERT_NE(object, nullptr);
    static_cast<wh::IMpUnknown*>(object)->release();
}

// A null id is refused with MP_NOSUPPORT and clears the out-pointer. A null out-pointer, in
// create, in queryInterface or in the entry, is never answered with MP_OK.
TEST(Factory, NullArgumentsAreRefused) {
    void* object = NOT_NULL;
    EXPECT_EQ(probeFile().factory()->createInstance(nullptr, 0, nullptr, &object),
              wh::MP_NOSUPPORT);
    EXPECT_EQ(object, nullptr);
    EXPECT_NE(probeFile().factory()->createInstance(L"Probe Pass", 0, nullptr, nullptr), wh::MP_OK);
    EXPECT_NE(probeFile().factory()->queryInterface(wh::MP_IID_FACTORY, nullptr), wh::MP_OK);
    EXPECT_NE(probeFile().entry()(nullptr), wh::MP_OK);
}

// The entry answers the same pointer each time. Asking it for the second factory interface gives
// the same object that probeFile().factory() answers.
TEST(Entry, HandsOutTheSameFactoryEveryTime) {
    void* first = nullptr;
    void* second = nullptr;
    EXPECT_EQ(probeFile().entry()(&first), wh::MP_OK);
    EXPECT_EQ(probeFile().entry()(&second), wh::MP_OK);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    void* factory2 = nullptr;
    ASSERT_EQ(static_cast<wh::IMpUnknown*>(first)->queryInterface(wh::MP_IID_FACTORY2, &factory2),
              wh::MP_OK);
    // Both sides are cast to IMpUnknown* so the comparison is between pointers of one type.
    EXPECT_EQ(static_cast<wh::IMpUnknown*>(factory2),
              static_cast<wh::IMpUnknown*>(probeFile().factory()));
}

struct QueryCase {
    const char* name;
    wh::MpGuid iid;
    bool answered;
};

// Only the unknown and the two factory interfaces are answered. Plugin, host and string ids are
// refused and leave the out-pointer null.
TEST(Factory, AnswersItsOwnInterfacesOnly) {
    const QueryCase cases[] = {
        {"unknown", wh::MP_IID_UNKNOWN, true},   {"factory", wh::MP_IID_FACTORY, true},
        {"factory2", wh::MP_IID_FACTORY2, true}, {"plugin", wh::MP_IID_PLUGIN, false},
        {"host", wh::MP_IID_HOST, false},        {"string", wh::MP_IID_RETURNSTRING, false},
    };
    for (const QueryCase& c : cases) {
        void* object = NOT_NULL;
        const wh::int32 result = probeFile().factory()->queryInterface(c.iid, &object);
        EXPECT_EQ(result, c.answered ? wh::MP_OK : wh::MP_NOSUPPORT) << c.name;
        EXPECT_EQ(object != nullptr, c.answered) << c.name;
    }
}

// release and addRef both answer 1 however often they are called, so the count never falls to
// zero. The create afterwards shows the factory still works.
TEST(Factory, ReleaseNeverFreesIt) {
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(probeFile().factory()->release(), 1);
        EXPECT_EQ(probeFile().factory()->addRef(), 1);
    }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(probeFile().factory()->release(), 1);
    void* object = nullptr;
    EXPECT_EQ(probeFile().factory()->createInstance2(L"Probe Pass", 0, &object), wh::MP_OK);
    ASSERT_NE(object, nullptr);
    static_cast<wh::IMpUnknown*>(object)->release();
}

// The full text is read first and checked for " Compiler V" and a " (Release)" ending. It is then
// used as the reference for the truncated reads.
TEST(Factory, SdkInformationIsCutAndAlwaysTerminated) {
    wh::int32 version = 0;
    std::vector<wchar_t> full(256, L'#');
    ASSERT_EQ(probeFile().factory()->getSdkInformation(version, 256, full.data()), wh::MP_OK);
    EXPECT_EQ(version, 30800);
    const std::wstring name(full.data());
    ASSERT_GT(name.size(), 10u);
    EXPECT_NE(name.find(L" Compiler V"), std::wstring::npos);
    EXPECT_EQ(name.substr(name.size() - 10), L" (Release)");

    for (wh::int32 maxChars :
         {1, 2, 5, static_cast<wh::int32>(name.size()), static_cast<wh::int32>(name.size() + 1)}) {
        std::vector<wchar_t> text(300, L'#');
        version = 0;
        ASSERT_EQ(probeFile().factory()->getSdkInformation(version, maxChars, text.data()),
                  wh::MP_OK);
        EXPECT_EQ(version, 30800);
        // At most maxChars - 1 characters are kept, plus a terminator. For example, maxChars 5
        // keeps 4 characters and writes the terminator at index 4. maxChars equal to the name's
        // size cuts its last character, and size + 1 keeps it whole.
        const size_t kept = std::min(name.size(), static_cast<size_t>(maxChars - 1));
        EXPECT_EQ(std::wstring(text.data()), name.substr(0, kept)) << maxChars;
        // The slot just past the terminator must still hold the fill character.
        EXPECT_EQ(text[kept + 1], L'#') << "nothing written after the terminator";
    }
    // A zero or negative buffer size writes nothing, yet still answers MP_OK.
    for (wh::int32 maxChars : {0, -3}) {
        std::vector<wchar_t> text(8, L'#');
        EXPECT_EQ(probeFile().factory()->getSdkInformation(version, maxChars, text.data()),
                  wh::MP_OK);
        EXPECT_EQ(text[0], L'#') << maxChars;
    }
}

TEST(ModuleFile, ExportsOnlyTheEntry) {
    // nm -D --defined-only lists the dynamic symbols the file itself defines.
    const std::string command = "nm -D --defined-only '" + fw_test::probeFilePath() + "'";
    int status = -1;
    std::istringstream listing(wh_test::readCommandOutput(command, &status));
    EXPECT_EQ(status, 0);
    std::vector<std::string> exported;
    for (std::string line; std::getline(listing, line);) {
        // "ADDRESS TYPE NAME"; T/t: a function in the text section.
        char type = 0;
        // %399s keeps the name within the 400-byte array together with its terminator.
        char name[400] = {0};
        // Symbols of types T, W and i are counted as exported. Data and other symbol types are
        // ignored.
        if (std::sscanf(line.c_str(), "%*s %c %399s", &type, name) == 2 &&
            (type == 'T' || type == 'W' || type == 'i'))
            exported.emplace_back(name);
    }
    EXPECT_EQ(exported, std::vector<std::string>{"MP_GetFactory"});
}

// A path that does not exist, and a file that exists but is no module, both raise HostError with
// EXIT_MODULE and a message that holds the path.
TEST(ModuleFile, LoadFailuresNameTheFile) {
    for (const std::string& path : {std::string("/nonexistent/none.whm"),
                                    std::string(WH_TEST_MODULE_DIR) + "/fw_probes.json"}) {
        try {
            wh_host::ModuleFile file(path);
            ADD_FAILURE() << path << " loaded";
        } catch (const wh_host::HostError& e) {
            EXPECT_EQ(e.exitCode(), wh_host::EXIT_MODULE);
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
        }
    }
}

} // namespace
