/*
 * Reports the longest stall of the app's main thread, as measured by a separate probe program and
 * not by this process. The probe is started on a library of 500 games, gets its key and folders
 * through arguments and environment, and prints its result into a pipe. Without
 * KLT_APP_STALL_PROBE, which holds the probe's path, nothing but the include is compiled and no
 * benchmark is registered.
 */
#include <benchmark/benchmark.h>

#ifdef KLT_APP_STALL_PROBE

#include "KLTFoundation/DataRoot.h"
#include "LibraryCatalog.h"
#include "Platform/ChildProcess.h"
#include "Platform/ProcessEnvironment.h"
#include "Support/TempFolder.h"

#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// 500 games with a container each, and a folder to add as the library; made once.
struct StallStage {
    // Must stay the first member: the two paths below are built from it in declaration order.
    klt::test::TempFolder temp;
    klt::Ed25519::PrivateKey key = klt::Ed25519::PrivateKey::generate();
    fs::path dataRoot = temp / "data";
    fs::path library = temp / "ssd";

    StallStage() {
        std::vector<klt::test::CatalogGame> games;
        for (int game = 0; game < 500; ++game) {
            games.push_back({"Spiel " + std::to_string(game)});
        }
        klt::test::writeCatalog(dataRoot, games, key);
        for (std::size_t game = 0; game < games.size(); ++game) {
            fs::create_directories(klt::DataRoot(dataRoot).game(klt::test::catalogGameID(game)).driveC());
        }
        fs::create_directories(library);
    }
};

// The probe's longest stall in milliseconds; negative when it did not report.
double stallMilliseconds(StallStage& stage) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return -1;
    }
    klt::ChildProcess::Options options;
    options.executable = KLT_APP_STALL_PROBE;
    options.arguments = {klt::test::publicKeyText(stage.key), stage.library.string()};
    options.environment = klt::ProcessEnvironment::current();
    options.environment["KLT_DATA_ROOT"] = stage.dataRoot.string();
    options.environment["XDG_CONFIG_HOME"] = (stage.temp / "config").string();
    options.environment["QT_QPA_PLATFORM"] = "offscreen";
    options.output = pipe[1];
    klt::ChildProcess child = klt::ChildProcess::start(options);
    ::close(pipe[1]);
    std::string output;
    char buffer[256];
    ssize_t count;
    // Reading ends once no process holds the write end, which is why this side closes its own copy
    // first. Emptying the pipe before wait() keeps a talkative probe from blocking on a full one.
    while ((count = ::read(pipe[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<size_t>(count));
    }
    ::close(pipe[0]);
    child.wait();
    size_t at = output.find("stall ");
    // "stall " has six characters, so "stall 12.5" gives 12.5.
    return at == std::string::npos ? -1 : std::stod(output.substr(at + 6));
}

// Reported as a time: "app_main_thread_stall_ms: <ms> ms", the goal at most 16.
void mainThreadStall(benchmark::State& state) {
    static StallStage stage;
    for (auto _ : state) {
        double milliseconds = stallMilliseconds(stage);
        if (milliseconds < 0) {
            state.SkipWithError("the probe did not report");
            return;
        }
        // The probe's milliseconds become the seconds that manual time expects: 12 ms is passed as
        // 0.012.
        state.SetIterationTime(milliseconds / 1000);
    }
}

}  // namespace

BENCHMARK(mainThreadStall)
    ->Name("app_main_thread_stall_ms")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

#endif
