/*
 * Refuses while the game runs, composes a launch plan if it can, then deletes the store's files
 * through the Steam or the Battle.net branch and, on request, the container. The plan is what
 * allows running processes to be stopped, so it is made first and handed down as an optional. The
 * store branch has to come before the container's removal, because it finds the files through the
 * container's layout. The container goes in two phases, a rename and then the deletion, and the
 * second can be repeated after an interruption.
 */
#include "RuntimeKit/Sessions/GameUninstall.h"

#include "Platform/Files.h"
#include "Platform/PathResolution.h"
#include "RuntimeKit/Sessions/BattleNetGameFolder.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "RuntimeKit/Stores/BattleNet.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "RuntimeKit/Stores/SharedSteam.h"
#include "RuntimeKit/Stores/Steam.h"

#include <system_error>
#include <vector>

namespace klt {

namespace fs = std::filesystem;

namespace {

using SessionError = GameSession::SessionError;

SessionError detached(const std::string& where) {
    return SessionError("Die Spieldateien liegen auf „" + where + "“ – bitte anstecken");
}

// Every symbolic link below the folder, its links not followed.
std::vector<fs::path> linksBelow(const fs::path& folder) {
    // The links are collected before the caller removes one, so the folders do not change under
    // the running iterator.
    std::vector<fs::path> links;
    std::error_code error;
    // Without an option set, a link to a folder is listed but not entered, and an unreadable
    // subfolder is an error instead of being skipped.
    fs::recursive_directory_iterator entries(folder, fs::directory_options::none, error);
    for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error))
        if (entries->is_symlink(error))
            links.push_back(entries->path());
    // A failed increment turns the iterator into the end iterator, which looks like a finished
    // walk. Throwing here keeps the removal from going on with an incomplete list.
    if (error)
        throw systemError(folder.string() + " lässt sich nicht durchsuchen", error.value());
    return links;
}

}  // namespace

bool GameSession::uninstall(bool removeContainer, std::stop_token stop) const {
    return GameUninstall(*this, SessionWine::of(*this)).uninstall(removeContainer, stop);
}

void GameSession::removeContainer(const GameLayout& layout) {
    GameUninstall::removeContainer(layout);
}

bool GameUninstall::uninstall(bool removeContainer, std::stop_token stop) const {
    const Recipe& recipe = session_.recipe();
    const GameLayout& layout = session_.layout();
    if (!ProcessScanner::find(recipe.launch.gameProcess, layout.prefix()).empty())
        throw SessionError(recipe.title + " läuft gerade");
    std::optional<LaunchPlan> plan;
    if (fs::is_directory(layout.prefix())) {
        try {
            plan = wine_.plan();
        } catch (const std::exception&) {
            // Without a plan nothing running can be stopped; the files still go.
        }
    }

    bool deleted = false;
    // Other store kinds delete nothing at this point; their files go only if they lie in the
    // container.
    if (recipe.store.kind == StoreKind::steam)
        deleted = removeSteamGame(removeContainer, plan, stop);
    else if (recipe.store.kind == StoreKind::battlenet)
        deleted = removeBattleNetGame(removeContainer, plan, stop);

    if (removeContainer) {
        // The Steam branch stops at most Steam itself, so whatever else runs in the prefix must
        // end before its folder is moved away.
        killAllIfRunning(plan, stop);
        if (GameUninstall::removeContainer(layout)) {
            session_.log()("Container von " + recipe.title + " entfernt.");
            deleted = true;
        }
    }
    return deleted;
}

bool GameUninstall::removeSteamGame(bool removeContainer, const std::optional<LaunchPlan>& plan,
                                    std::stop_token stop) const {
    const Recipe& recipe = session_.recipe();
    const GameLayout& layout = session_.layout();
    SteamInstallLocation location = SteamAdapter::location(recipe, layout);
    // Checked before Steam is stopped or a file deleted, so a refusal leaves everything as it was.
    if (const auto* offline = std::get_if<SteamInstallLocation::ExternalOffline>(&location.value);
        offline && !removeContainer)
        throw detached(offline->library.name);
    if (plan) {
        // Steam is shared between the prefixes, so it is released from the others and stopped here
        // before files vanish from its library.
        SharedSteam::releaseOtherPrefixes(session_.dataRoot(), layout, *plan, false, session_.log(), stop);
        if (!ProcessScanner::find("steam.exe", layout.prefix()).empty())
            SharedSteam::stopSteam(layout, *plan, stop);
    }
    std::optional<fs::path> steamApps = location.steamApps();
    if (steamApps) {
        SteamAdapter::removeGameFiles(recipe.store.appId, recipe.store.installFolder, *steamApps);
        session_.log()("Spieldateien von " + recipe.title + " gelöscht.");
    }
    GameLibraries::remember(std::nullopt, layout);
    // True means that a steamapps folder was found, not that the game still had files in it.
    return steamApps.has_value();
}

bool GameUninstall::removeBattleNetGame(bool removeContainer, const std::optional<LaunchPlan>& plan,
                                        std::stop_token stop) const {
    const Recipe& recipe = session_.recipe();
    const GameLayout& layout = session_.layout();
    // The processes end before the install state is read, so they cannot change it between the
    // reading and the deletion.
    killAllIfRunning(plan, stop);
    BattleNetAdapter::InstallState state = BattleNetAdapter::installState(recipe, layout);
    if (state.linkOutside && !removeContainer)
        throw detached(Files::linkTarget(*state.linkOutside).value_or(*state.linkOutside).string());
    const std::optional<fs::path>& gameDir = state.gameDir;
    if (!gameDir || !BattleNetGameFolder::isInsideContainer(*gameDir, layout))
        return false;
    std::vector<ExternalLibrary> libraries = GameLibraries::load(session_.dataRoot());
    std::optional<fs::path> target = Files::linkTarget(*gameDir);
    // A link whose target is gone still counts as present, so existence is asked only when the
    // folder is no link.
    if (!target && !Files::exists(*gameDir))
        return false;
    // Must stay ahead of both deletions below, since removeAll takes whatever folder the path
    // names.
    BattleNetGameFolder::requireOwnFolder(*gameDir, layout, libraries);
    if (!target) {
        Files::removeAll(*gameDir);
        session_.log()("Spieldateien von " + recipe.title + " gelöscht.");
        return true;
    }
    std::optional<ExternalLibrary> library = BattleNetAdapter::externalLibrary(*gameDir, libraries);
    if (library && library->isAvailable()) {
        // The real folder goes first, while the link still leads to it; with the link gone the
        // path could no longer be resolved.
        Files::removeAll(PathResolution::resolved(*gameDir));
        Files::remove(*gameDir);
        session_.log()("Spieldateien von " + recipe.title + " auf „" + library->name + "“ gelöscht.");
        return true;
    }
    // When the container goes as well, the link goes with it and the files at its target stay.
    if (!removeContainer)
        throw detached(library ? library->name : target->string());
    return false;
}

// Does nothing without a plan or without processes, so one uninstall may call it twice, as
// Battle.net with its container does.
void GameUninstall::killAllIfRunning(const std::optional<LaunchPlan>& plan, std::stop_token stop) const {
    if (plan && !ProcessScanner::processes(session_.layout().prefix()).empty())
        wine_.killAll(stop);
}

bool GameUninstall::removeContainer(const GameLayout& layout) {
    // Clearing a leftover first also frees the name for the rename below, which would fail on a
    // folder that is not empty.
    bool removed = finishRemoval(layout);
    if (!Files::existsOrIsLink(layout.root()))
        return removed;
    if (Files::linkTarget(layout.root())) {
        // A container that is itself a link: what it points at is not ours.
        Files::remove(layout.root());
        return true;
    }
    // Gone from its place in one step, so that a removal cut off later never
    // leaves a container whose prefix lacks its links.
    Files::rename(layout.root(), removalPath(layout));
    finishRemoval(layout);
    return true;
}

// Needs only the layout, because the folder's name alone marks a removal as begun; this is how a
// later run picks it up.
bool GameUninstall::finishRemoval(const GameLayout& layout) {
    const fs::path folder = removalPath(layout);
    if (!Files::existsOrIsLink(folder))
        return false;
    if (!Files::linkTarget(folder))
        for (const fs::path& link : linksBelow(folder))
            Files::remove(link);
    Files::removeAll(folder);
    return true;
}

fs::path GameUninstall::removalPath(const GameLayout& layout) {
    // No game id begins with ".", so this is never another game's container.
    fs::path root = layout.root().lexically_normal();
    // A path with a closing slash has an empty filename, so "/a/foo/" is first cut to "/a/foo".
    // Both spellings give "/a/.foo.klt-remove".
    if (root.filename().empty())
        root = root.parent_path();
    return root.parent_path() / ("." + root.filename().string() + ".klt-remove");
}

}  // namespace klt
