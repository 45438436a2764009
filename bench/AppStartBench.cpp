/*
 * Measures the time from starting the app to the first paint of its library, with 500 games and
 * with 5. A probe program is launched on a virtual X server, loads its covers from a local HTTP
 * server and prints "painted" into a pipe, which stops the clock. Servers, key and catalogs are
 * made once and shared by all launches, outside the measured time. All of this is compiled only
 * when KLT_APP_START_PROBE holds the probe's path.
 */
#include <benchmark/benchmark.h>

#ifdef KLT_APP_START_PROBE

#include "LibraryCatalog.h"
#include "Platform/ChildProcess.h"
#include "Platform/ProcessEnvironment.h"
#include "Support/HttpServer.h"
#include "Support/TempFolder.h"
#include "Support/Xvfb.h"

#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// One X server and one cover server for every round; a catalog per size.
struct Stage {
    // Declared first because the X server writes its log in here; members are destroyed in
    // reverse, so both servers are gone before the folder.
    klt::test::TempFolder temp;
    klt::test::Xvfb xvfb{"1600x1000x24", temp / "xvfb.log"};
    klt::test::HttpServer covers;
    klt::Ed25519::PrivateKey key = klt::Ed25519::PrivateKey::generate();

    Stage() {
        // A small PNG (1 × 1, grey) for every cover address.
        static const unsigned char png[] = {
            0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
            0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x3a, 0x7e, 0x9b, 0x55, 0x00,
            0x00, 0x00, 0x0a, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x68, 0x00, 0x00, 0x00, 0x82, 0x00, 0x81,
            0x4c, 0x17, 0xd7, 0xdf, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
        // The length is passed because the image contains zero bytes, at which a plain C string
        // would end.
        std::string body(reinterpret_cast<const char*>(png), sizeof png);
        for (int game = 0; game < 500; ++game) {
            // Covers exist for numbers 0 to 499, so a catalog of more than 500 games needs more of
            // them here.
            covers.respond("/cover-" + std::to_string(game) + ".png", {.body = body});
        }
    }

    // Each size has a data root of its own, such as data-5. It is written once, and later launches
    // of that size start on the same folder.
    fs::path catalog(int games) {
        fs::path root = temp / ("data-" + std::to_string(games));
        if (!fs::exists(root)) {
            std::vector<klt::test::CatalogGame> list;
            for (int game = 0; game < games; ++game) {
                list.push_back(
                    {"Spiel " + std::to_string(game), covers.url("/cover-" + std::to_string(game) + ".png")});
            }
            klt::test::writeCatalog(root, list, key);
        }
        return root;
    }
};

Stage& stage() {
    static Stage instance;
    return instance;
}

// Seconds from starting the app to its library's first paint.
double startSeconds(int games) {
    // On the first call this also starts both servers, so it has to come before the clock.
    fs::path root = stage().catalog(games);
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return -1;
    }
    klt::ChildProcess::Options options;
    options.executable = KLT_APP_START_PROBE;
    options.arguments = {klt::test::publicKeyText(stage().key)};
    options.environment = klt::ProcessEnvironment::current();
    options.environment["KLT_DATA_ROOT"] = root.string();
    options.environment["XDG_CONFIG_HOME"] = (stage().temp / "config").string();
    options.environment["QT_QPA_PLATFORM"] = "xcb";
    options.environment["DISPLAY"] = stage().xvfb.display();
    options.output = pipe[1];
    auto start = std::chrono::steady_clock::now();
    klt::ChildProcess child = klt::ChildProcess::start(options);
    ::close(pipe[1]);
    std::string output;
    char buffer[256];
    ssize_t count;
    // The search comes before the read, so no further read blocks once the word is there. It
    // covers all the output so far and thus finds a word split between two reads.
    while (output.find("painted") == std::string::npos && (count = ::read(pipe[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<size_t>(count));
    }
    // Taken before wait(), so that the app's shutdown doesn't count.
    auto end = std::chrono::steady_clock::now();
    ::close(pipe[0]);
    child.wait();
    return output.find("painted") == std::string::npos ? -1 : std::chrono::duration<double>(end - start).count();
}

void start(benchmark::State& state, int games) {
    for (auto _ : state) {
        double seconds = startSeconds(games);
        if (seconds < 0) {
            state.SkipWithError("the app did not paint its library");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

// "ours" is the large catalog, so the ratio reads start(5) / start(500).
void startWith500(benchmark::State& state) {
    start(state, 500);
}
void startWith5(benchmark::State& state) {
    start(state, 5);
}

}  // namespace

BENCHMARK(startWith500)->Name("app_start/ours")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
// BenchMain divides peer by ours: 300 ms with 5 games and 400 ms with 500 give 0.75. The nearer to
// 1, the less the size of the library costs.
BENCHMARK(startWith5)->Name("app_start/peer")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

#endif
