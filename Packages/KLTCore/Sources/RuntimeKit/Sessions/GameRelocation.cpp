#include "RuntimeKit/Sessions/GameRelocation.h"

#include "KLTFoundation/CaseInsensitivePath.h"
#include "Platform/PathResolution.h"
#include "RuntimeKit/Sessions/BattleNetGameFolder.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "RuntimeKit/Stores/BattleNet.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "RuntimeKit/Stores/SharedSteam.h"
#include "RuntimeKit/Stores/Steam.h"
#include "RuntimeKit/Stores/SteamLibraryFolders.h"
#include "RuntimeKit/Stores/Stores.h"

#include <exception>
#include <functional>
#include <thread>

namespace klt {

namespace fs = std::filesystem;

namespace {

using SessionError = GameSession::SessionError;

// Runs the copy on a thread of its own and waits for it; its error is rethrown here.
void runOnWorker(const std::function<void()>& work) {
    std::exception_ptr failure;
    std::jthread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

std::string targetName(const std::optional<ExternalLibrary>& to, const char* machine) {
    return to ? to->name : machine;
}

SessionError notAttached(const ExternalLibrary& library) {
    return SessionError("„" + library.name + "“ ist nicht angesteckt");
}

}  // namespace

void GameSession::moveGame(const std::optional<ExternalLibrary>& to, const MoveProgressCallback& progress,
                           std::stop_token stop) const {
    GameRelocation(*this, SessionWine::of(*this)).moveGame(to, progress, stop);
}

void GameRelocation::moveGame(const std::optional<ExternalLibrary>& to, const MoveProgressCallback& progress,
                              std::stop_token stop) const {
    const std::string& kind = session_.recipe().store.kind;
    if (kind == StoreKind::steam)
        moveSteamGame(to, progress, stop);
    else if (kind == StoreKind::battlenet)
        moveBattleNetGame(to, progress, stop);
    else
        throw SessionError("Spiele aus " + Stores::displayName(kind) + " lassen sich nicht verschieben");
}

void GameRelocation::requireNotRunning() const {
    if (!ProcessScanner::find(session_.recipe().launch.gameProcess, session_.layout().prefix()).empty())
        throw SessionError(session_.recipe().title + " läuft gerade");
}

void GameRelocation::moveSteamGame(const std::optional<ExternalLibrary>& to, const MoveProgressCallback& progress,
                                   std::stop_token stop) const {
    const Recipe& recipe = session_.recipe();
    const GameLayout& layout = session_.layout();
    requireNotRunning();
    LaunchPlan plan = wine_.plan();
    SharedSteam::releaseOtherPrefixes(session_.dataRoot(), layout, plan, false, session_.log(), stop);
    if (!ProcessScanner::find("steam.exe", layout.prefix()).empty())
        SharedSteam::stopSteam(layout, plan, stop);
    if (to) {
        if (!to->isAvailable())
            throw notAttached(*to);
        GameLibraries::linkDrives(layout, {*to});
        SteamLibraryFolders::ensureRegistered(*to, SharedSteam::root(session_.dataRoot()) / "Program Files");
    }

    SteamInstallLocation location = SteamAdapter::location(recipe, layout);
    if (const auto* offline = std::get_if<SteamInstallLocation::ExternalOffline>(&location.value); offline && !to)
        throw SessionError("Die Spieldateien liegen auf „" + offline->library.name + "“ – bitte anstecken");
    std::optional<fs::path> source = location.steamApps();
    if (!source)
        throw SessionError(recipe.title + " ist nicht installiert");
    fs::path destination = to ? CaseInsensitivePath::resolve(to->root(), "SteamLibrary/steamapps")
                              : PathResolution::resolved(CaseInsensitivePath::resolve(
                                    layout.driveC(), "Program Files (x86)/Steam/steamapps"));
    if (PathResolution::resolved(*source) == PathResolution::resolved(destination))
        return;

    session_.log()("Verschiebe " + recipe.title + " nach " + targetName(to, "Computer") + " …");
    SteamGameMover mover{recipe.store.appId, recipe.store.installFolder, *source, destination};
    runOnWorker([&] { mover.run(progress, stop); });
    // Known at once, so that a move back while the drive is detached asks for it.
    GameLibraries::remember(to ? std::optional(to->id) : std::nullopt, layout);
    session_.log()(recipe.title + " liegt jetzt auf " + targetName(to, "diesem Computer") + ".");
}

void GameRelocation::moveBattleNetGame(const std::optional<ExternalLibrary>& to, const MoveProgressCallback& progress,
                                       std::stop_token stop) const {
    const Recipe& recipe = session_.recipe();
    const GameLayout& layout = session_.layout();
    requireNotRunning();
    BattleNetAdapter::InstallState state = BattleNetAdapter::installState(recipe, layout);
    if (!state.gameDir) {
        // Neither the product's path nor the recipe's folder is a game folder of this prefix.
        if (to)
            throw SessionError(recipe.title + " ist nicht installiert");
        return;
    }
    const fs::path& gameDir = *state.gameDir;
    if (!BattleNetGameFolder::isInsideContainer(gameDir, layout))
        throw SessionError("Der Spielordner liegt außerhalb des Containers (" + gameDir.string() + ")");
    std::vector<ExternalLibrary> libraries = GameLibraries::load(session_.dataRoot());
    BattleNetGameFolder::requireOwnFolder(gameDir, layout, libraries);
    std::optional<ExternalLibrary> current = BattleNetAdapter::externalLibrary(gameDir, libraries);

    if (to) {
        if (current)
            return;
        if (!state.installed)
            throw SessionError(recipe.title + " ist nicht installiert");
        if (!to->isAvailable())
            throw notAttached(*to);
    } else {
        if (!current)
            return;
        if (!current->isAvailable())
            throw notAttached(*current);
    }
    if (!ProcessScanner::processes(layout.prefix()).empty())
        wine_.killAll(stop);

    session_.log()("Verschiebe " + recipe.title + " nach " + targetName(to, "Computer") + " …");
    runOnWorker([&] {
        if (to)
            LinkedFolderMover::moveOut(gameDir, BattleNetGameFolder::destination(*to, recipe, gameDir), progress, stop);
        else
            LinkedFolderMover::moveIn(gameDir, current->root(), progress, stop);
    });
    session_.log()(recipe.title + " liegt jetzt auf " + targetName(to, "diesem Computer") + ".");
}

}  // namespace klt
