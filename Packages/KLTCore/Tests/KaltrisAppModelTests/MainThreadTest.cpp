#include "KaltrisApp/Model/MainThread.h"

#include "Platform/Error.h"

#include <gmock/gmock.h>
#include <QObject>

#include <string>
#include <vector>

namespace klt {
namespace {

using ::testing::ElementsAre;

struct Target : QObject {
    std::vector<std::string> seen;
    void showFailure(const std::string& message) { seen.push_back("Fehler: " + message); }
};

// What a queued call throws goes to its target, never into the event loop,
// and the calls after it still run.
TEST(MainThreadTest, AQueuedCallsErrorIsShownByItsTarget) {
    Target target;
    MainThread::post(QPointer<Target>(&target), [](Target&) { throw Error("Datei nicht lesbar"); });
    MainThread::post(QPointer<Target>(&target), [](Target& t) { t.seen.push_back("weiter"); });
    QCoreApplication::processEvents();
    EXPECT_THAT(target.seen, ElementsAre("Fehler: Datei nicht lesbar", "weiter"));
}

}  // namespace
}  // namespace klt
