// Runs every registered benchmark in several rounds, so that "<name>/ours" and
// "<name>/peer" take turns, and prints for each pair one line
// "<name>: ratio <median over the rounds of peer time / our time>", and for a
// benchmark of ours alone "<name>: <median time> ms", or "<name>: <median> MB"
// for one that measures memory (its counter "MB"); one that could not run
// says why.
#include "Support/Xvfb.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// On a shared machine one run is noise; the median of five holds.
constexpr int rounds = 5;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

class PairReporter : public benchmark::ConsoleReporter {
public:
    PairReporter() : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            std::string name = run.benchmark_name();
            if (run.error_occurred)
                skipped[name.substr(0, name.find('/'))] = run.error_message;
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            double time = run.GetAdjustedRealTime();
            if (auto megabytes = run.counters.find("MB"); megabytes != run.counters.end())
                sizes[name.substr(0, name.find('/'))].push_back(megabytes->second);
            else if (size_t ours = name.find("/ours"); ours != std::string::npos)
                times[name.substr(0, ours)].ours.push_back(time);
            else if (size_t peer = name.find("/peer"); peer != std::string::npos)
                times[name.substr(0, peer)].peer.push_back(time);
            else
                alone[name.substr(0, name.find('/'))].push_back(time * 1000 /
                                                                benchmark::GetTimeUnitMultiplier(run.time_unit));
        }
    }

    void printResults() const {
        for (const auto& [name, pair] : times) {
            std::vector<double> ratios;
            for (size_t round = 0; round < std::min(pair.ours.size(), pair.peer.size()); ++round)
                if (pair.ours[round] > 0)
                    ratios.push_back(pair.peer[round] / pair.ours[round]);
            if (!ratios.empty())
                std::printf("%s: ratio %.2f\n", name.c_str(), median(ratios));
        }
        for (const auto& [name, values] : alone)
            std::printf("%s: %.3f ms\n", name.c_str(), median(values));
        for (const auto& [name, values] : sizes)
            std::printf("%s: %.1f MB\n", name.c_str(), median(values));
        for (const auto& [name, reason] : skipped)
            std::printf("%s: skipped (%s)\n", name.c_str(), reason.c_str());
    }

private:
    struct Pair {
        std::vector<double> ours;
        std::vector<double> peer;
    };
    std::map<std::string, Pair> times;
    std::map<std::string, std::vector<double>> alone;
    std::map<std::string, std::vector<double>> sizes;
    std::map<std::string, std::string> skipped;
};

}  // namespace

int main(int argc, char** argv) {
    // A run ended early (Ctrl+C, a time-out) leaves no X server behind.
    klt::test::Xvfb::endAllOnSignals();
    benchmark::Initialize(&argc, argv);
    PairReporter reporter;
    for (int round = 0; round < rounds; ++round)
        benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printResults();
    return 0;
}
