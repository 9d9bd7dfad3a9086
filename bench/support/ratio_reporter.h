// The console reporter of a benchmark program that ends with a table of ratios. It keeps
// every benchmark's best time per iteration over its repetitions (the machine is shared,
// so the fastest run is the one least disturbed) and hands them to the program's table
// after the last run.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace wh_bench {

// By the benchmark's name with its arguments and without its options ("RealftAvx/512",
// "BM_Sox"); in the benchmark's time unit.
using BestTimes = std::map<std::string, double>;

// The time of a benchmark, NaN where it did not run (so that its ratios print as nan).
inline double timeOf(const BestTimes& times, const std::string& name) {
    const auto it = times.find(name);
    return it == times.end() ? NAN : it->second;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::function<void(const BestTimes&)> printTable)
        : printTable_(std::move(printTable)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
            const double t = r.GetAdjustedRealTime();
            const auto [it, fresh] = best_.emplace(name, t);
            if (!fresh && t < it->second) it->second = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        printTable_(best_);
    }

private:
    std::function<void(const BestTimes&)> printTable_;
    BestTimes best_;
};

} // namespace wh_bench
