// Runs every registered benchmark and prints, for each pair "<name>/ours" and
// "<name>/peer", one line "<name>: ratio <peer time / our time>".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

class PairReporter : public benchmark::ConsoleReporter {
public:
    PairReporter() : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            std::string name = run.benchmark_name();
            if (size_t slash = name.find("/ours"); slash != std::string::npos)
                times[name.substr(0, slash)].ours = run.GetAdjustedRealTime();
            else if (size_t peer = name.find("/peer"); peer != std::string::npos)
                times[name.substr(0, peer)].peer = run.GetAdjustedRealTime();
        }
    }

    void printRatios() const {
        for (const auto& [name, pair] : times)
            if (pair.ours > 0 && pair.peer > 0)
                std::printf("%s: ratio %.2f\n", name.c_str(), pair.peer / pair.ours);
    }

private:
    struct Pair {
        double ours = 0;
        double peer = 0;
    };
    std::map<std::string, Pair> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printRatios();
    return 0;
}
