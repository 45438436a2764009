/*
 * Settles what is running, works out where a game's files lie now, then hands the copy to a mover
 * on a worker thread. GameSession::moveGame is the way in: it builds a GameRelocation over itself,
 * which picks the Steam or the Battle.net path by the recipe's store kind. Both paths refuse to
 * start while the game's own process is found, and both give the mover a check that throws if a
 * process is in the prefix. Traces of an interrupted move are dealt with on the next call: Steam
 * leftovers are deleted once the game is in place, a half-done Battle.net move is first run to its
 * end.
 */
#include "RuntimeKit/Sessions/GameRelocation.h"

#include "KLTFoundation/CaseInsensitivePath.h"
#include "Platform/Files.h"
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
    // Written by the worker and read here after the join, so it needs no lock. An exception that
    // left the thread's function would end the whole program, hence the catch of everything.
    std::exception_ptr failure;
    std::jthread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The join has to come before the test of failure; the destructor would join as well, but too
    // late for that.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

// The caller passes the word for the machine because the German sentences differ: "nach Computer",
// but "auf diesem Computer".
std::string targetName(const std::optional<ExternalLibrary>& to, const char* machine) {
    return to ? to->name : machine;
}

SessionError notAttached(const ExternalLibrary& library) {
    return SessionError("„" + library.name + "“ ist nicht angesteckt");
}

// A program started in the prefix while the copy ran (by hand, holding no
// lock) may use the source: the move keeps it.
std::function<void()> noProcessIn(const GameLayout& layout, const std::string& title) {
    // Prefix and title are captured by value, so the check does not depend on the caller's layout
    // or string when the mover calls it.
    return [prefix = layout.prefix(), title] {
        std::vector<ProcessScanner::Info> running = ProcessScanner::processes(prefix);
        if (!running.empty())
            throw SessionError("Im Container von " + title + " läuft gerade " +
                               running.front().windowsExe().value_or("ein Programm") +
                               " – das Original bleibt erhalten, die Kopie wurde wieder entfernt");
    };
}

}  // namespace

void GameSession::moveGame(const std::optional<ExternalLibrary>& to, const MoveProgressCallback& progress,
                           std::stop_token stop) const {
    GameRelocation(*this, SessionWine::of(*this)).moveGame(to, progress, stop);
}

void GameRelocation::moveGame(const std::optional<ExternalLibrary>& to, const MoveProgressCallback& progress,
                              std::stop_token stop) const {
    const std::string& kind = session_.recipe().store.kind;
    // A game of another store kind fails here, before a process is stopped or a file touched.
    if (kind == StoreKind::steam)
        moveSteamGame(to, progress, stop);
    else if (kind == StoreKind::battlenet)
        moveBattleNetGame(to, progress, stop);
    else
        throw SessionError("Spiele aus " + Stores::displayName(kind) + " lassen sich nicht verschieben");
}

void GameRelocation::requireNotRunning() const {
    // The search is limited to this game's prefix, so a program of the same name in another
    // container does not block the move.
    if (!ProcessScanner::find(session_.recipe().launch.gameProcess, session_.layout().prefix()).empty())
        throw SessionError(session_.recipe().title + " läuft gerade");
}

void GameRelocation::moveSteamGame(const std::optional<ExternalLibrary>& to, const MoveProgressCallback& progress,
                                   std::stop_token stop) const {
    const Recipe& recipe = session_.recipe();
    const GameLayout& layout = session_.layout();
    requireNotRunning();
    LaunchPlan plan = wine_.plan();
    // Several prefixes share one Steam installation, so the others must let go of it first. The
    // false stands where useSharedSteam passes whether the recipe needs Ubisoft Connect: a move
    // concerns Steam alone.
    SharedSteam::releaseOtherPrefixes(session_.dataRoot(), layout, plan, false, session_.log(), stop);
    if (!ProcessScanner::find("steam.exe", layout.prefix()).empty())
        SharedSteam::stopSteam(layout, plan, stop);
    if (to) {
        // Tested before the drive is linked and the library registered, so a detached library
        // leaves both as they were.
        if (!to->isAvailable())
            throw notAttached(*to);
        GameLibraries::linkDrives(layout, {*to});
        SteamLibraryFolders::ensureRegistered(*to, SharedSteam::root(session_.dataRoot()) / "Program Files");
    }

    SteamInstallLocation location = SteamAdapter::location(recipe, layout);
    // Moving back needs the files on the detached drive, so the message names it. With a target
    // given, the search for the source below decides.
    if (const auto* offline = std::get_if<SteamInstallLocation::ExternalOffline>(&location.value); offline && !to)
        throw SessionError("Die Spieldateien liegen auf „" + offline->library.name + "“ – bitte anstecken");
    std::optional<fs::path> source = location.steamApps();
    if (!source)
        throw SessionError(recipe.title + " ist nicht installiert");
    // The letter case of the folders on disk is looked up instead of assumed. On the machine's
    // side links are followed too, so that the mover gets the real folder and not a link inside
    // the container.
    fs::path destination = to ? CaseInsensitivePath::resolve(to->root(), "SteamLibrary/steamapps")
                              : PathResolution::resolved(CaseInsensitivePath::resolve(
                                    layout.driveC(), "Program Files (x86)/Steam/steamapps"));
    // Both sides are compared with links followed, so two spellings of one folder count as equal
    // and the mover is never asked to move a folder onto itself.
    if (PathResolution::resolved(*source) == PathResolution::resolved(destination)) {
        removeSteamLeftovers(to, destination);
        return;
    }

    session_.log()("Verschiebe " + recipe.title + " nach " + targetName(to, "Computer") + " …");
    SteamGameMover mover{recipe.store.appId, recipe.store.installFolder, *source, destination};
    // Capturing by reference is fine because runOnWorker returns after the thread has ended. If
    // the copy throws, the lines below are skipped and the remembered library stays as it was.
    runOnWorker([&] { mover.run(progress, stop, MoveSystem::real(), noProcessIn(layout, recipe.title)); });
    // Known at once, so that a move back while the drive is detached asks for it.
    GameLibraries::remember(to ? std::optional(to->id) : std::nullopt, layout);
    session_.log()(recipe.title + " liegt jetzt auf " + targetName(to, "diesem Computer") + ".");
}

// A move cut off after the manifest switch left the game's items, or its
// manifest too, at the other place; they go once the game here matches them.
void GameRelocation::removeSteamLeftovers(const std::optional<ExternalLibrary>& to,
                                          const std::filesystem::path& steamApps) const {
    const Recipe& recipe = session_.recipe();
    // Pairs of a display name and a steamapps folder where remains may lie. With the game on a
    // library that is the machine's folder; with the game on the machine it is the folder of each
    // attached library.
    std::vector<std::pair<std::string, fs::path>> others;
    if (to)
        others.emplace_back("diesem Computer", CaseInsensitivePath::resolve(session_.layout().driveC(),
                                                                            "Program Files (x86)/Steam/steamapps"));
    else
        for (const ExternalLibrary& library : GameLibraries::load(session_.dataRoot()))
            if (library.isAvailable())
                others.emplace_back(library.name,
                                    CaseInsensitivePath::resolve(library.root(), "SteamLibrary/steamapps"));
    for (const auto& [name, other] : others) {
        // Guards the live game: were the other folder the same one, the game would match itself
        // and be taken for leftovers.
        if (PathResolution::resolved(other) == PathResolution::resolved(steamApps))
            continue;
        // The roles are those of the interrupted move: the other place is the source, the folder
        // that holds the game now is the destination.
        SteamGameMover leftovers{recipe.store.appId, recipe.store.installFolder, other, steamApps};
        if (leftovers.removeLeftovers())
            session_.log()(recipe.title + " lag schon auf " + targetName(to, "diesem Computer") + "; Reste auf " +
                           name + " gelöscht.");
    }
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
        // Moving back a game that has no folder here leaves nothing to do, so it is no error;
        // moving it out is one.
        return;
    }
    const fs::path gameDir = *state.gameDir;
    if (!BattleNetGameFolder::isInsideContainer(gameDir, layout))
        throw SessionError("Der Spielordner liegt außerhalb des Containers (" + gameDir.string() + ")");
    std::vector<ExternalLibrary> libraries = GameLibraries::load(session_.dataRoot());
    // This check and the one above come before an unfinished move is resumed, since resuming
    // already changes the folder.
    BattleNetGameFolder::requireOwnFolder(gameDir, layout, libraries);
    // The state is read again only if a move was really finished, as that can change whether the
    // game counts as installed. The path in gameDir stays the one read first.
    if (LinkedFolderMover::isUnfinished(gameDir) && finishBattleNetMove(gameDir, libraries, progress, stop))
        state = BattleNetAdapter::installState(recipe, layout);
    // Looked up after the unfinished move, so it shows where that one ended.
    std::optional<ExternalLibrary> current = BattleNetAdapter::externalLibrary(gameDir, libraries);

    if (to) {
        // Being on a library at all is enough here; which one is not compared with the target.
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
    // Ends what is still open in the prefix, such as the launcher; the game itself was ruled out
    // above. What starts later, during the copy, is caught by the beforeSwitch check.
    if (!ProcessScanner::processes(layout.prefix()).empty())
        wine_.killAll(stop);

    session_.log()("Verschiebe " + recipe.title + " nach " + targetName(to, "Computer") + " …");
    std::function<void()> beforeSwitch = noProcessIn(layout, recipe.title);
    runOnWorker([&] {
        if (to)
            LinkedFolderMover::moveOut(gameDir, BattleNetGameFolder::destination(*to, recipe, gameDir), progress, stop,
                                       MoveSystem::real(), beforeSwitch);
        else
            LinkedFolderMover::moveIn(gameDir, current->root(), progress, stop, MoveSystem::real(), beforeSwitch);
    });
    session_.log()(recipe.title + " liegt jetzt auf " + targetName(to, "diesem Computer") + ".");
}

// A move cut off after its copy was verified is run again to its end, in the
// direction it took, before the move asked for now is judged. Whether it was.
bool GameRelocation::finishBattleNetMove(const fs::path& gameDir, const std::vector<ExternalLibrary>& libraries,
                                         const MoveProgressCallback& progress, std::stop_token stop) const {
    const Recipe& recipe = session_.recipe();
    // A link at the game's path, or nothing there at all, means the move was going out; a real
    // folder means it was coming back in. In the second case the link is no longer at gameDir, so
    // the library is looked up through linkHolder.
    const bool out = Files::linkTarget(gameDir).has_value() || !Files::existsOrIsLink(gameDir);
    const fs::path holder = out ? gameDir : LinkedFolderMover::linkHolder(gameDir);
    std::optional<ExternalLibrary> library = BattleNetAdapter::externalLibrary(holder, libraries);
    std::optional<fs::path> copy;
    // With neither link nor folder at the path, the library is found by its copy: each one is
    // asked whether the game's destination exists there, and the last match counts.
    if (!Files::existsOrIsLink(gameDir)) {
        // An older run parked the folder before its link was in place.
        for (const ExternalLibrary& candidate : libraries)
            if (Files::existsOrIsLink(BattleNetGameFolder::destination(candidate, recipe, gameDir)))
                library = candidate, copy = BattleNetGameFolder::destination(candidate, recipe, gameDir);
    }
    // Without a known library there is nothing to resume; the caller goes on with the state it
    // has.
    if (!library)
        return false;
    if (!library->isAvailable())
        throw notAttached(*library);
    // For a move out the destination is the copy found above or, where the link is already in
    // place, the folder it points to. So the move resumes on the library it began with, whatever
    // target is asked for now.
    runOnWorker([&] {
        if (!out)
            LinkedFolderMover::moveIn(gameDir, library->root(), progress, stop);
        else
            LinkedFolderMover::moveOut(gameDir, copy.value_or(PathResolution::resolved(gameDir)), progress, stop);
    });
    session_.log()("Unterbrochenes Verschieben von " + recipe.title + " abgeschlossen: liegt auf " +
                   (out ? library->name : std::string("diesem Computer")) + ".");
    return true;
}

}  // namespace klt
