// The pack's module table through the built module file: every row creates
// an object of its class under its sub-type, a listed id under any other
// sub-type and every near miss of an id is not found, and the description
// that the host reads lists exactly the rows.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <typeinfo>

#include "mp_sdk_gui_interfaces.h"
#include "tevra_module.h"

namespace {

using namespace tevra_test;

struct Row {
    int32 subType;
    const wchar_t* id;
    const char* className;
};

// The rows that exist so far; the GUI halves add theirs here.
const Row kRows[] = {
    {0, L"Tevra-Song Position", "SongPosition"},
    {0, L"Tevra-Voice Number", "VoiceNumber"},
    {0, L"Tevra-Unit Delay", "UnitDelay"},
    {0, L"Tevra-Saturate", "Saturate"},
    {0, L"Tevra-Saturate 2", "Saturate2"},
    {0, L"Tevra-Rescale", "Rescale"},
    {0, L"Tevra-Delay", "Delay"},
    {0, L"Tevra-dB to Volts", "dBtoVolts"},
    {0, L"Tevra-Volts to dB", "VoltsTodB"},
    {0, L"Tevra-All Pass", "AllPass"},
    {0, L"Tevra-Song Phase", "SongPhase"},
    {2, L"Tevra-Texts to List", "TextsToListGui"},
    {2, L"Tevra-List of Lists", "ListOfListsGui"},
    {2, L"Tevra-Animations to List", "AnimationsToListGui"},
    {2, L"Tevra-Reset", "ResetGui"},
    {2, L"Tevra-Reset3", "ResetGui3"},
    {2, L"Tevra-Reset 4", "Reset4Gui"},
    {2, L"Tevra-FloatRescale", "RescaleGui"},
    {2, L"Tevra-Constant Bool", "ConstantBoolGui"},
    {2, L"Tevra-Constant Float", "ConstantFloatGui"},
    {2, L"Tevra-Constant Int", "ConstantIntGui"},
    {2, L"Tevra-Constant Text", "ConstantTextGui"},
    {2, L"Tevra-Listbox", "ListboxGui"},
    {2, L"Tevra-Popup Menu", "PopupMenuGui"},
    {2, L"Tevra-Erase Text", "EraseTextGui"},
    {1, L"Tevra-Merge Text", "MergeTextGui"},
    {1, L"Tevra-Merge Text 2", "MergeText2Gui"},
    {2, L"Tevra-Filename Split", "FilenameSplitGui"},
    {2, L"Tevra-Text File", "TextFileGui"},
    // The scroll bar and the hi-res image.
    {2, L"Tevra-Scroll Bar", "ScrollBarGui"},
    {2, L"Tevra-Hi-Res Image", "HiresImageGui"},
    // The spectrum analyser's audio half.
    {0, L"Tevra-FreqAnalyser", "FreqAnalyser"},
    // The MIDI monitor's audio half.
    {0, L"Tevra-Midi Monitor", "MidiMonitor"},
    // The MIDI monitor's display.
    {2, L"Tevra-Midi Monitor", "MidiMonitorGui"},
    // The spectrum analyser's display.
    {2, L"Tevra-FreqAnalyser", "FreqAnalyserGui"},
    // The step pattern.
    {2, L"Tevra-Pattern Input", "PatternInputGui"},
    {0, L"Tevra-Pattern Input", "PatternInput"},
    {0, L"Tevra-Pattern Player", "PatternPlayer"},
};

// The class of the object behind an interface pointer, without namespaces.
// The factory makes a module class's guard, a template of that class: the
// class is the template's argument.
std::string classOf(const wh::IMpUnknown* object) {
    const char* mangled = typeid(*object).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : mangled;
    std::free(plain);
    // A GUI class comes wrapped in the framework's boundary guard template.
    while (!name.empty() && name.back() == '>' && name.find('<') != std::string::npos)
        name = name.substr(name.find('<') + 1, name.size() - name.find('<') - 2);
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

bool listed(const std::wstring& id, int32 subType) {
    return std::any_of(std::begin(kRows), std::end(kRows),
                       [&](const Row& r) { return r.id == id && r.subType == subType; });
}

// The factory's answer for (id, sub-type); `created` tells whether an object
// came back (it is released at once).
int32 create(const std::wstring& id, int32 subType, bool* created) {
    wh_host::RefLedger ledger;
    wh_host::AudioHost host(ledger, 64, 48000.0f);
    void* answer = &ledger; // must be overwritten either way
    const int32 result = subType == 0
                             ? packFactory().createInstance(id.c_str(), 0, host.unknown(), &answer)
                             : packFactory().createInstance2(id.c_str(), subType, &answer);
    *created = answer != nullptr;
    if (answer && answer != &ledger) static_cast<wh::IMpUnknown*>(answer)->release();
    EXPECT_TRUE(ledger.balanced()) << ledger.report();
    return result;
}

// The interface an object of each sub-type comes as.
const wh::MpGuid& mainInterfaceOf(int32 subType) {
    return subType == 0 ? wh::MP_IID_PLUGIN2
                        : (subType == 1 ? wh::MP_IID_GUI_PLUGIN : wh::MP_IID_GUI_PLUGIN2B);
}

TEST(ModuleTable, EveryRowCreatesItsClassUnderItsSubType) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(wh::utf8FromWide(row.id));
        wh_host::RefLedger ledger;
        wh_host::AudioHost audioHost(ledger, 64, 48000.0f);
        // A GUI object is made without a host, as the host makes it before it hands
        // over its interface (the Windows build has no GUI host to give).
        void* object = nullptr;
        ASSERT_EQ(row.subType == 0
                      ? packFactory().createInstance(row.id, 0, audioHost.unknown(), &object)
                      : packFactory().createInstance2(row.id, row.subType, &object),
                  wh::MP_OK);
        ASSERT_NE(object, nullptr);
        auto* unknown = static_cast<wh::IMpUnknown*>(object);
        EXPECT_EQ(classOf(unknown), row.className);
        void* main = nullptr;
        ASSERT_EQ(unknown->queryInterface(mainInterfaceOf(row.subType), &main), wh::MP_OK);
        EXPECT_EQ(main, object);
        static_cast<wh::IMpUnknown*>(main)->release();
        EXPECT_EQ(unknown->release(), 0);
        EXPECT_TRUE(ledger.balanced()) << ledger.report();
    }
}

TEST(ModuleTable, ListedIdsUnderOtherSubTypesAreNotFound) {
    for (const Row& row : kRows)
        for (int32 subType : {0, 1, 2, 3, -1}) {
            if (listed(row.id, subType)) continue;
            SCOPED_TRACE(wh::utf8FromWide(row.id) + " sub-type " + std::to_string(subType));
            bool created = true;
            EXPECT_EQ(create(row.id, subType, &created), wh::MP_NOSUPPORT);
            EXPECT_FALSE(created);
        }
}

TEST(ModuleTable, IdsCompareAsExactTexts) {
    const wchar_t* nearMisses[] = {
        L"Tevra-Saturate2",
        L"Tevra-saturate 2",
        L"Tevra-Saturate 2 ",
        L"Tevra-Delay ",
        L"Tevra-delay",
        L"Tevra-AllPass",
        L"Tevra-All pass",
        L"Tevra-Unit delay",
        L"Tevra-UnitDelay",
        L"Tevra-dB To Volts",
        L"Tevra-DB to Volts",
        L"Tevra-Volts To dB",
        L"Tevra-SongPhase",
        L"Tevra-Song Position2",
        L"Tevra-VoiceNumber",
        L"Tevra-Rescale ",
        L"Tevra-Reset 3",
        L"Tevra-Reset4",
        L"Tevra-Float Rescale",
        L"Tevra-Texts To List",
        L"Tevra-Constant float",
        L"Tevra-",
        L"Tevra-ListBox",
        L"Tevra-List box",
        L"Tevra-Popup menu",
        L"Tevra-PopupMenu",
        L"Tevra-Freq Analyser",
        L"Tevra-Freqanalyser",
        L"Tevra-Midi monitor",
        L"Tevra-MIDI Monitor",
        L"Tevra-MidiMonitor",
        L"Tevra-Pattern input",
        L"Tevra-PatternInput",
        L"Tevra-Pattern Player ",
        L"",
        L"Delay",
        L"ZO-Delay",
    };
    for (const wchar_t* id : nearMisses)
        for (int32 subType : {0, 1, 2}) {
            SCOPED_TRACE(wh::utf8FromWide(id));
            bool created = true;
            EXPECT_EQ(create(id, subType, &created), wh::MP_NOSUPPORT);
            EXPECT_FALSE(created);
        }
}

TEST(ModuleTable, DescriptionListsExactlyTheRows) {
    std::set<std::pair<int32, std::string>> described, rows;
    for (const wh_host::ModuleDescription& m : pack().description.modules)
        described.insert({m.subType, m.id});
    for (const Row& r : kRows) rows.insert({r.subType, wh::utf8FromWide(r.id)});
    EXPECT_EQ(described, rows);
    for (const wh_host::ModuleDescription& m : pack().description.modules)
        EXPECT_EQ(m.id.rfind("Tevra-", 0), 0u) << m.id;
}

} // namespace
