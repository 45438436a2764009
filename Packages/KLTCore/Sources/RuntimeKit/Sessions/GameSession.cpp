#include "RuntimeKit/Sessions/GameSession.h"

#include "KLTFoundation/CaseInsensitivePath.h"
#include "KLTFoundation/Hashing.h"
#include "Platform/AtomicFile.h"
#include "Platform/Files.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "RuntimeKit/Stores/SharedSteam.h"
#include "RuntimeKit/Stores/Steam.h"
#include "RuntimeKit/Stores/SteamLibraryFolders.h"
#include "RuntimeKit/Stores/Stores.h"

#include <cstdio>

namespace klt {

namespace fs = std::filesystem;

GameSession::GameSession(Recipe recipe, DataRoot dataRoot, LaunchOptions options, LogSink log)
    : recipe_(std::move(recipe)),
      dataRoot_(std::move(dataRoot)),
      layout_(dataRoot_.game(recipe_.id)),
      options_(std::move(options)),
      log_(std::move(log)) {}

void GameSession::printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool GameSession::isStoreRunning() const {
    std::optional<std::string> launcher = Stores::launcherProcess(recipe_.store.kind);
    return launcher && !ProcessScanner::find(*launcher, layout_.prefix()).empty();
}

void GameSession::spawnStore(const LaunchPlan& plan, const std::vector<std::string>& arguments,
                             const fs::path& logFile) const {
    bool wasRunning = isStoreRunning();
    runner_.spawn(plan.engine.wine(), arguments, plan.environment, plan.workingDirectory, logFile);
    if (recipe_.launch.via == "direct" || wasRunning)
        return;
    try {
        AtomicFile::write(layout_.root() / "store-env.sha256", fingerprint(plan.environment));
    } catch (const Error&) {
        // Only a later restart decision depends on it.
    }
}

std::string GameSession::fingerprint(const std::map<std::string, std::string>& environment) {
    std::string text;
    for (const auto& [name, value] : environment) {
        if (!text.empty())
            text += '\n';
        text += name + "=" + value;
    }
    return Hashing::sha256(std::string_view(text));
}

void GameSession::prepareExternalInstall(const ExternalLibrary& library, const LaunchPlan& plan,
                                         std::stop_token stop) const {
    if (!library.isAvailable())
        throw SessionError("„" + library.name + "“ ist nicht angesteckt");
    GameLibraries::linkDrives(layout_, {library});
    SteamAdapter::requireValidIdentity(recipe_.store.appId, recipe_.store.installFolder);
    // Steam may have written the folder and the manifest in another letter case.
    fs::path steamApps = CaseInsensitivePath::resolve(library.root(), "SteamLibrary/steamapps");
    fs::path manifest = CaseInsensitivePath::resolve(steamApps, SteamAdapter::manifestName(recipe_.store.appId));
    fs::path steamRoot = SharedSteam::root(dataRoot_) / "Program Files";
    if (SteamLibraryFolders::isRegistered(library, steamRoot) && Files::existsOrIsLink(manifest))
        return;
    if (!ProcessScanner::find("steam.exe", layout_.prefix()).empty()) {
        log_("      Steam wird für den neuen Speicherort neu gestartet …");
        SharedSteam::stopSteam(layout_, plan, stop);
    }
    SteamLibraryFolders::ensureRegistered(library, steamRoot);
    Files::createDirectories(steamApps);
    if (!Files::existsOrIsLink(manifest))
        AtomicFile::write(manifest, SteamLibraryFolders::stubManifest(recipe_.store.appId, recipe_.title,
                                                                      recipe_.store.installFolder));
    log_("      Speicherort: " + library.name + " (" + library.windowsSteamLibrary() + ")");
}

}  // namespace klt
