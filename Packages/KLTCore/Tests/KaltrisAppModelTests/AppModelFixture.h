#pragma once

#include "CatalogKit/Ed25519.h"
#include "CatalogKit/SignedIndex.h"
#include "KLTFoundation/Base64.h"
#include "KaltrisApp/Model/AppModel.h"
#include "Platform/Url.h"
#include "Support/RecipeText.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>

namespace klt::test {

// A data root, user defaults and a catalog signer of the test's own, and
// stand-in process and store lookups that the test sets per game.
class AppModelFixture : public ::testing::Test {
protected:
    AppModelFixture() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString((temp / "config").string()));
        setCatalogURL(Url::fromPath(temp / "no-catalog", true));
    }

    void setCatalogURL(const std::string& url) {
        QSettings("Kaltris", "Kaltris").setValue("catalogURL", QString::fromStdString(url));
    }

    // The entry of a game whose package need not exist.
    static GameEntry entry(const RecipeText& text) {
        return GameEntry{.id = text.id,
                         .version = text.version,
                         .title = text.title,
                         .schemaVersion = 1,
                         .minAppVersion = *SemVer::parse("0.1"),
                         .package = {"p/" + text.id + ".tar", "00", 1}};
    }

    // A verified cached catalog with these games and their recipes, last
    // updated a minute ago from a web server, so nothing updates at start.
    void cacheCatalog(const std::vector<RecipeText>& games) {
        CatalogIndex index{.sequence = 1, .issuedAt = Date::now(), .expiresAt = Date::now() + Date::Span(86400)};
        for (const RecipeText& game : games) {
            index.games.push_back(entry(game));
            writeFile(client().gameDir(index.games.back()) / "recipe.json", game.json());
        }
        const std::string bytes = SignedIndex::encode(index);
        writeFile(root.catalogCache() / "index.json", bytes);
        writeFile(root.catalogCache() / "index.json.sig", SignedIndex::sign(bytes, key, "test-key"));
        client().save({1, Date::now() - Date::Span(60), std::string("https://catalog.example.org/")});
    }

    CatalogClient client() const { return CatalogClient(root, trustedKeys()); }

    CatalogClient::KeySource trustedKeys() const {
        return [publicKey = Base64::encode(key.publicKey().rawRepresentation())] {
            return std::vector<TrustedKey>{TrustedKey("test-key", publicKey)};
        };
    }

    AppModel::Services services() {
        GameLookups lookups{[this] {
                                if (scanGate.valid())
                                    scanGate.wait();
                                std::lock_guard lock(mutex);
                                ++scans;
                                return snapshot;
                            },
                            [this](const Recipe& recipe, const GameLayout&) {
                                std::lock_guard lock(mutex);
                                ++storeQueries;
                                return states[recipe.id];
                            }};
        return {trustedKeys(), [] { return SystemCheck::Report{.warnings = {"⚠︎ Wenig Speicher"}}; }, lookups,
                std::chrono::hours(1)};
    }

    std::unique_ptr<AppModel> makeModel() { return std::make_unique<AppModel>(services()); }

    void setState(const std::string& id, Stores::InstallState state) {
        std::lock_guard lock(mutex);
        states[id] = std::move(state);
    }

    // Lets the game's process appear in the next scans (or vanish with false).
    void setRunning(const std::string& id, const std::string& exe, bool running) {
        std::lock_guard lock(mutex);
        std::erase_if(snapshot.entries, [&](const auto& entry) { return entry.info.arguments[0].ends_with(exe); });
        if (running)
            snapshot.entries.push_back(
                {"/opt/wine/bin/wine64-preloader",
                 {4242, {"C:\\Games\\" + exe}, {{"WINEPREFIX", root.game(id).prefix().string()}}}});
    }

    // Runs the event loop until the condition holds; false after the time limit.
    static bool waitUntil(const std::function<bool()>& condition, int milliseconds = 10000) {
        QDeadlineTimer deadline(milliseconds);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return true;
    }

    // Runs one poll cycle to its end.
    static void pollOnce(AppModel& model) {
        QSignalSpy finished(&model, &AppModel::pollCycleFinished);
        model.pollCycle();
        ASSERT_TRUE(finished.wait(10000));
    }

    TempFolder temp;
    DataRoot root{temp / "data"};
    ScopedEnv dataRoot{"KLT_DATA_ROOT", root.url().c_str()};
    Ed25519::PrivateKey key = Ed25519::PrivateKey::generate();
    std::mutex mutex;
    ProcessScanner::Snapshot snapshot;
    std::map<std::string, Stores::InstallState> states;
    std::atomic<int> scans{0};
    std::atomic<int> storeQueries{0};
    // When set, scans wait for it.
    std::shared_future<void> scanGate;
};

}  // namespace klt::test
