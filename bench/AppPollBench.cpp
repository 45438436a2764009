/*
 * Measures how long it takes to poll 500 games of which none is running: as one shared cycle, as
 * 500 single polls, and as the CPU time of the shared cycle. All three benchmarks use one
 * AppModel, built on first use from a signed catalog in a temporary data root. Polls report their
 * end through a signal or a callback, so each one runs inside a local event loop that quits at
 * that report. The application object, the settings path and KLT_DATA_ROOT must be in place before
 * the model is made.
 */
#include "CatalogKit/Ed25519.h"
#include "CatalogKit/SignedIndex.h"
#include "KLTFoundation/Base64.h"
#include "KaltrisApp/Model/AppModel.h"
#include "Support/RecipeText.h"
#include "Support/TempFolder.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace klt;

// The registered names at the end of the file say 500 too and have to change along with this.
constexpr int gameCount = 500;

// A model on a data root of its own with 500 Steam games in a signed cached
// catalog, each with a container and nothing installed or running; made once.
AppModel& model() {
    static std::unique_ptr<AppModel> model;
    if (model)
        return *model;
    // QCoreApplication keeps referring to argc and argv for as long as it lives, so they can't be
    // locals of this call.
    static int argc = 1;
    static char name[] = "klt-bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    static test::TempFolder folder;
    // Keeps the model's settings in the temporary folder, so a run neither reads nor changes those
    // of the user.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString((folder / "config").string()));
    const DataRoot root(folder / "data");
    // The client below is handed the root directly; the model is not, and gets it through this
    // variable.
    setenv("KLT_DATA_ROOT", root.url().c_str(), 1);

    const Ed25519::PrivateKey key = Ed25519::PrivateKey::generate();
    // The id "bench" and this public key have to match the id and private key that sign the index
    // further down.
    CatalogClient::KeySource keys = [publicKey = Base64::encode(key.publicKey().rawRepresentation())] {
        return std::vector<TrustedKey>{TrustedKey("bench", publicKey)};
    };
    const CatalogClient client(root, keys);
    CatalogIndex index{.sequence = 1, .issuedAt = Date::now(), .expiresAt = Date::now() + Date::Span(86400)};
    for (int i = 0; i < gameCount; ++i) {
        // Game 7, for example, becomes "game7" with app id 1007 and process game7.exe, so no two
        // games share a process name.
        test::RecipeText text{.id = "game" + std::to_string(i),
                              .appId = std::to_string(1000 + i),
                              .gameProcess = "game" + std::to_string(i) + ".exe"};
        index.games.push_back(GameEntry{.id = text.id,
                                        .version = 1,
                                        .title = text.title,
                                        .schemaVersion = 1,
                                        .minAppVersion = *SemVer::parse("0.1"),
                                        .package = {"p.tar", "00", 1}});
        test::writeFile(client.gameDir(index.games.back()) / "recipe.json", text.json());
        fs::create_directories(root.game(text.id).driveC());
    }
    // Encoded once, because the signature must cover exactly the bytes that are written to
    // index.json.
    const std::string bytes = SignedIndex::encode(index);
    test::writeFile(root.catalogCache() / "index.json", bytes);
    test::writeFile(root.catalogCache() / "index.json.sig", SignedIndex::sign(bytes, key, "bench"));
    client.save({1, Date::now(), std::string("https://catalog.example.org/")});

    model = std::make_unique<AppModel>(
        AppModel::Services{keys, [] { return SystemCheck::Report{}; }, GameLookups::standard(), std::chrono::hours(1)});
    return *model;
}

// The connection belongs to the local loop and goes away with it, so repeated cycles don't pile up
// connections on the shared model.
void runCycle(AppModel& app) {
    QEventLoop loop;
    QObject::connect(&app, &AppModel::pollCycleFinished, &loop, &QEventLoop::quit);
    app.pollCycle();
    loop.exec();
}

double processCPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void cycleOurs(benchmark::State& state) {
    AppModel& app = model();
    // An empty model would finish its cycles almost at once and look fast. After the skip, the
    // loop below runs no iteration.
    if (app.games().size() != gameCount)
        state.SkipWithError("the catalog did not load");
    for (auto _ : state)
        runCycle(app);
}

// Each game polled on its own, every poll with its own scan of the processes.
void singlePollsPeer(benchmark::State& state) {
    AppModel& app = model();
    for (auto _ : state) {
        for (GameItem* item : app.games()) {
            QEventLoop loop;
            item->pollRunning([&] { loop.quit(); });
            loop.exec();
        }
    }
}

// The cycle's CPU time on all threads, the goal being under 40 ms (1 % of a core at 4 s).
void cycleCPU(benchmark::State& state) {
    AppModel& app = model();
    for (auto _ : state) {
        double start = processCPUSeconds();
        runCycle(app);
        // Manual time is given in seconds; the result is shown in milliseconds because of the unit
        // set at registration.
        state.SetIterationTime(processCPUSeconds() - start);
    }
}

}  // namespace

BENCHMARK(cycleOurs)->Name("app_poll_500/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(singlePollsPeer)->Name("app_poll_500/peer")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(cycleCPU)->Name("app_poll_500_cycle_cpu")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
