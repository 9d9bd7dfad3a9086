// The faults that modules report to the host, from the audio and the GUI
// side. A module reports just after something failed, its memory perhaps:
// the host takes the report without allocating and without throwing back
// into the module, and prints it later, one escaped line each.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "audio_host.h"
#include "gui_host.h"
#include "mp_sdk_gui_host.h"
#include "ref_ledger.h"

namespace {

using wh_host::FaultReports;

// One side's report, asked for by its id as a module asks.
struct Side {
    const char* name;
    std::function<wh::int32(const char*)> report;
    std::function<std::vector<std::string>()> lines;
};

// Runs `body` for each side with a fresh host.
template <class Body>
void forEachSide(Body body) {
    {
        wh_host::RefLedger ledger;
        wh_host::AudioHost host(ledger, 64, 48000.0f);
        void* found = nullptr;
        ASSERT_EQ(host.unknown()->queryInterface(wh::MP_IID_FAULT_REPORT, &found), wh::MP_OK);
        auto* report = static_cast<wh::IMpFaultReport*>(found);
        body(Side{"audio", [&](const char* t) { return report->reportFault(t); },
                  [&] { return host.faults(); }});
        report->release();
    }
    {
        auto host = wh_host::GuiHost::create();
        void* found = nullptr;
        ASSERT_EQ(host->unknown()->queryInterface(wh::MP_IID_GUI_FAULT_REPORT, &found), 0);
        auto* report = static_cast<wh::IMpGuiFaultReport*>(found);
        body(Side{"GUI", [&](const char* t) { return report->reportFault(t); },
                  [&] { return host->faults().lines(); }});
        report->release();
        EXPECT_EQ(host->referenceCount(), 1);
    }
}

struct Case {
    const char* name;
    std::vector<const char*> reports;
    bool taken; // each report answers 0
    std::vector<std::string> lines;
};

const std::string longText(FaultReports::maxBytes + 1, 'x');
const std::string fullText(FaultReports::maxBytes, 'y');

std::vector<Case> cases() {
    std::vector<const char*> many(FaultReports::room + 1, "again");
    return {
        {"a line",
         {"no memory for a delay line of 9 samples"},
         true,
         {"no memory for a delay line of 9 samples"}},
        {"control characters", {"a\nb\tc\\d\x01"}, true, {"a\\nb\\tc\\\\d\\x01"}},
        {"longer than kept",
         {longText.c_str()},
         true,
         {std::string(FaultReports::maxBytes, 'x') + "..."}},
        {"as long as kept", {fullText.c_str()}, true, {fullText}},
        {"no text", {nullptr}, false, {}},
        {"more than the room", many, true, std::vector<std::string>(FaultReports::room, "again")},
    };
}

// What each report answered, and whether one threw; room for the answers is
// made before the reports, which must allocate nothing.
struct Answers {
    explicit Answers(const Case& c) { results.reserve(c.reports.size()); }
    std::vector<wh::int32> results;
    bool threw = false;
};

void reportAll(const Side& side, const Case& c, Answers& a) {
    for (const char* text : c.reports) {
        try {
            a.results.push_back(side.report(text));
        } catch (...) {
            a.threw = true;
        }
    }
}

void expectAnswered(const Side& side, const Case& c, const Answers& a) {
    EXPECT_FALSE(a.threw);
    for (const wh::int32 r : a.results) EXPECT_EQ(r == 0, c.taken);
    EXPECT_EQ(side.lines(), c.lines);
}

TEST(FaultReports, TakenWithoutAllocating) {
    for (const Case& c : cases()) {
        forEachSide([&](const Side& side) {
            SCOPED_TRACE(std::string(side.name) + ": " + c.name);
            Answers a(c);
            wh_test::CountAllocations counter;
            reportAll(side, c, a);
            EXPECT_EQ(counter.count(), 0);
            expectAnswered(side, c, a);
        });
    }
}

TEST(FaultReports, TakenWhileAllocationFails) {
    if (!wh_test::FailAllocations::works)
        GTEST_SKIP() << "allocations cannot be made to fail under AddressSanitizer";
    for (const Case& c : cases()) {
        forEachSide([&](const Side& side) {
            SCOPED_TRACE(std::string(side.name) + ": " + c.name);
            Answers a(c);
            {
                const wh_test::FailAllocations failing;
                reportAll(side, c, a);
            }
            expectAnswered(side, c, a);
        });
    }
}

// Reports beyond the room are counted, so that whoever prints them can say so.
TEST(FaultReports, ThoseBeyondTheRoomAreCounted) {
    FaultReports reports;
    for (std::size_t i = 0; i < FaultReports::room + 3; ++i) EXPECT_TRUE(reports.add("x"));
    EXPECT_EQ(reports.lines().size(), FaultReports::room);
    EXPECT_EQ(reports.dropped(), 3u);
}

// A host that does not answer the id: the module learns it, nothing is kept.
TEST(FaultReports, AGuiHostWithoutTheReport) {
    wh_host::GuiHostOptions options;
    options.faultReport = false;
    auto host = wh_host::GuiHost::create(options);
    void* found = &options;
    EXPECT_EQ(host->unknown()->queryInterface(wh::MP_IID_GUI_FAULT_REPORT, &found), -2);
    EXPECT_EQ(found, nullptr);
}

} // namespace
