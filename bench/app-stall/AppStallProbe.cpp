// The main thread under load as the benchmark measures it: the model on the
// data root of KLT_DATA_ROOT, trusting the catalog key given first, with the
// library window and the first game's page open. For 5 s the page's game
// receives 1000 log lines a second from a worker thread, as an action's log
// sink sends them, while the library given second is added and later removed
// again. Prints "stall <ms>": the longest time the main thread did not come
// back to its event loop.
#include "KaltrisApp/Model/AppModel.h"
#include "KaltrisApp/Model/MainThread.h"
#include "KaltrisApp/Screens/AppPages.h"
#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/AppWindows.h"
#include "KaltrisApp/Screens/LibraryRoot.h"
#include "KaltrisApp/Screens/LibraryWindow.h"
#include "ProbeServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Runs the event loop for a while.
void runFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// A drive that counts as external, whatever disk the folder is on.
klt::Volumes externalDrive() {
    klt::Volumes volumes = klt::Volumes::system();
    volumes.fileSystemType = [](const auto&) { return std::optional<std::string>("ext4"); };
    volumes.uuid = [](const auto&) { return std::optional<std::string>(); };
    volumes.name = [](const auto&) { return std::optional<std::string>("SSD"); };
    volumes.isOnHomeDevice = [](const auto&) { return false; };
    return volumes;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fputs("usage: klt-app-stall <public key> <library folder>\n", stderr);
        return 2;
    }
    klt::AppStyle::applyDarkScheme(application);
    klt::AppModel model(klt::bench::probeServices(argv[1]));
    if (model.games().isEmpty()) {
        std::fputs("no games\n", stderr);
        return 1;
    }
    klt::AppWindows windows(&model, klt::AppPages::gamePage(model), klt::AppPages::storageSettings());
    windows.library()->resize(1440, 900);
    windows.library()->show();
    QPointer<klt::GameItem> game = model.games().front();
    windows.library()->root()->open(game->id());
    runFor(1000ms);  // start-up work settles

    // The longest gap between two turns of a 1 ms timer, less its period.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    std::jthread lines([game](std::stop_token stop) {
        auto start = std::chrono::steady_clock::now();
        for (int line = 0; line < 5000 && !stop.stop_requested(); ++line) {
            std::this_thread::sleep_until(start + line * 1ms);
            klt::MainThread::post(game, [line](klt::GameItem& item) {
                item.appendLog("[" + std::to_string(line) +
                               "] wine: fixme:d3d:state_linepattern Stipple not supported");
            });
        }
    });
    clock.start();
    tick.start(1);
    const std::filesystem::path library = argv[2];
    QTimer::singleShot(500ms, &model, [&model, library] { model.addLibrary(library, {}, externalDrive()); });
    QTimer::singleShot(3000ms, &model, [&model] {
        if (!model.libraries().empty())
            model.removeLibrary(model.libraries().front().id);
    });
    runFor(5000ms);
    tick.stop();
    lines.request_stop();
    lines.join();
    std::printf("stall %.3f\n", std::max<double>(0, double(longest) / 1e6 - 1));
    std::fflush(stdout);
    return 0;
}
