/*
 * Lets several Wine prefixes use a single Steam and a single Ubisoft installation by replacing
 * folders in each prefix with symlinks into the data root. links() names the folder pairs, and
 * adopt() walks them: a prefix's own folder either becomes the shared one or, if that is already
 * filled, is set aside after its Steam games have been merged over. releaseOtherPrefixes() scans
 * the other containers and ends their store processes, using stopSteam() for Steam itself.
 * registry() turns the shared login file into registry entries. Nothing is kept between calls; the
 * state is what lies on disk and which processes run.
 */
#include "RuntimeKit/Stores/SharedSteam.h"

#include "KLTFoundation/ProcessRunner.h"
#include "KLTFoundation/Text.h"
#include "Platform/Cancellation.h"
#include "Platform/Files.h"
#include "Platform/PathResolution.h"
#include "Platform/ProcessList.h"
#include "RuntimeKit/Sessions/GameSession.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "RuntimeKit/Stores/Steam.h"
#include "RuntimeKit/Stores/SteamLibraryFolders.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace klt::SharedSteam {

namespace fs = std::filesystem;

namespace {

const char* const steamProcesses[] = {"steam.exe", "steamwebhelper.exe", "steamservice.exe"};
const char* const ubisoftProcesses[] = {"upc.exe", "uplaywebcore.exe", "ubisoftconnect.exe", "ubisoftgamelauncher.exe",
                                        "ubisoftgamelauncher64.exe"};

// Only the process name is lowercased, so the entries of the name tables have to be written in
// lower case. "Steam.exe" then matches "steam.exe", and a process without a Windows executable
// matches nothing.
template <size_t N>
bool isOneOf(const std::optional<std::string>& exe, const char* const (&names)[N]) {
    if (!exe)
        return false;
    std::string lower = Text::lowercased(*exe);
    return std::any_of(std::begin(names), std::end(names), [&](const char* name) { return lower == name; });
}

// The names are collected in full first, so callers can move entries out of the folder without
// disturbing a running iteration. A folder that cannot be opened gives an empty list, because the
// error_code overload yields the end iterator instead of throwing.
std::vector<std::string> entryNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    return names;
}

// "<container>/steam-vorher/Program Files", with the seconds appended when taken.
fs::path backupPath(const GameLayout& layout, const Link& link) {
    fs::path folder = layout.root() / (Text::lowercased(link.store) + "-vorher");
    Files::createDirectories(folder);
    fs::path path = folder / link.shared.filename();
    if (Files::existsOrIsLink(path))
        path = folder / (link.shared.filename().string() + "-" + std::to_string(std::time(nullptr)));
    return path;
}

std::string containerName(const GameLayout& layout) {
    return PathResolution::standardized(layout.root()).filename().string();
}

// Expects link.local to be a real entry, not a link. Both branches end with link.local renamed
// away, which leaves its path free for the symlink that adoptLink creates next.
void takeOverLocal(const GameLayout& layout, const Link& link, const LogSink& log) {
    // adoptLink creates the shared folder even when there is nothing to take over, so an empty one
    // is normal here. Removing it makes the next test treat it as absent and gives the rename a
    // free target.
    if (fs::exists(link.shared) && isEmptyDirectory(link.shared))
        Files::removeAll(link.shared);
    if (fs::exists(link.shared)) {
        // The merge has to come before the rename, since it reads from link.local. Whatever it
        // leaves behind, such as games the shared library already has, goes into the backup with
        // the rest.
        if (link.isSteamLibrary)
            mergeLibrary(link.local, link.shared, log);
        fs::path backup = backupPath(layout, link);
        Files::rename(link.local, backup);
        log("Eigenes " + link.store + " von " + containerName(layout) + " abgelegt unter " + backup.string());
    } else {
        Files::createDirectories(link.shared.parent_path());
        Files::rename(link.local, link.shared);
        log(link.store + " (" + link.shared.filename().string() + ") von " + containerName(layout) +
            " wird zum gemeinsamen " + link.store);
    }
}

void adoptLink(const GameLayout& layout, const Link& link, const LogSink& log) {
    // A link that already points to the shared folder ends the work, so adopting a prefix again
    // changes nothing. Both sides are standardized because the same folder can be spelled in
    // different ways.
    if (std::optional<fs::path> target = Files::linkTarget(link.local)) {
        if (PathResolution::standardized(*target) == PathResolution::standardized(link.shared))
            return;
        Files::remove(link.local);
    } else if (Files::existsOrIsLink(link.local)) {
        takeOverLocal(layout, link, log);
    }
    // The shared folder is missing when neither side had anything to offer; without it the new
    // link would dangle. The parent of the link must exist before the link can be created.
    Files::createDirectories(link.shared);
    Files::createDirectories(link.local.parent_path());
    Files::createSymlink(PathResolution::standardized(link.shared), link.local);
}

// Moves the entries that `into` lacks; `before` sees every name first.
void moveMissing(const fs::path& from, const fs::path& into, const std::function<void(const std::string&)>& before) {
    for (const std::string& name : entryNames(from)) {
        if (before)
            before(name);
        // An entry the target already has stays in the source, so the target's copy wins and is
        // not replaced.
        if (Files::existsOrIsLink(into / name))
            continue;
        // Created inside the loop so that the target folder appears only once there is something
        // to move into it.
        Files::createDirectories(into);
        Files::rename(from / name, into / name);
    }
}

// The container's own paths are written over the copy of the plan's environment. That order
// matters in releaseOtherPrefixes, which passes one plan together with the layouts of other
// containers: WINEPREFIX has to name the container being stopped.
ProcessRunner::Environment containerEnvironment(const GameLayout& layout, const LaunchPlan& plan) {
    ProcessRunner::Environment environment = plan.environment;
    environment["WINEPREFIX"] = layout.prefix().string();
    environment["HOME"] = layout.home().string();
    environment["TMPDIR"] = layout.tmp().string() + "/";
    environment["XDG_CACHE_HOME"] = layout.cache().string();
    environment["XDG_CONFIG_HOME"] = layout.home().string() + "/.config";
    environment["XDG_DATA_HOME"] = layout.home().string() + "/.local/share";
    return environment;
}

void killProcesses(const std::vector<ProcessScanner::Info>& processes) {
    for (const ProcessScanner::Info& process : processes)
        ProcessList::kill(process.pid);
}

}  // namespace

fs::path root(const DataRoot& dataRoot) {
    return dataRoot.url() / "Stores/Steam";
}

fs::path ubisoftRoot(const DataRoot& dataRoot) {
    return dataRoot.url() / "Stores/Ubisoft";
}

// Only computes the pairs and touches no files. The user name matters for the AppData folders
// alone; the program folders are the same for every Windows user.
std::vector<Link> links(const DataRoot& dataRoot, const GameLayout& layout, const std::string& windowsUser,
                        Installations installations) {
    fs::path driveC = layout.driveC();
    fs::path localAppData = driveC / "users" / windowsUser / "AppData/Local";
    std::vector<Link> result;
    if (installations.steam) {
        // The one pair marked as a library, because "steamapps" lies below this folder. With the
        // other pairs, a filled shared folder means that the local one is set aside unmerged.
        result.push_back({"Steam", driveC / "Program Files (x86)/Steam", root(dataRoot) / "Program Files", true});
        result.push_back({"Steam", localAppData / "Steam", root(dataRoot) / "LocalAppData", false});
    }
    if (installations.ubisoft) {
        result.push_back({"Ubisoft", driveC / "Program Files (x86)/Ubisoft/Ubisoft Game Launcher",
                          ubisoftRoot(dataRoot) / "Program Files", false});
        result.push_back(
            {"Ubisoft", localAppData / "Ubisoft Game Launcher", ubisoftRoot(dataRoot) / "LocalAppData", false});
    }
    return result;
}

void adopt(const DataRoot& dataRoot, const GameLayout& layout, const std::string& windowsUser,
           Installations installations, const LogSink& log) {
    // Without a drive C there is no prefix to link into, and going on would create its folders as
    // a side effect.
    if (!fs::is_directory(layout.driveC()))
        return;
    for (const Link& link : links(dataRoot, layout, windowsUser, installations))
        adoptLink(layout, link, log);
}

void mergeLibrary(const fs::path& from, const fs::path& into, const LogSink& log) {
    fs::path source = from / "steamapps";
    fs::path target = into / "steamapps";
    // Picks out the app manifests only; other files in "steamapps", such as "libraryfolders.vdf",
    // stay in the source. A manifest the target already has is left alone too.
    for (const std::string& name : entryNames(source)) {
        if (!name.starts_with("appmanifest_") || Files::existsOrIsLink(target / name))
            continue;
        Files::createDirectories(target);
        Files::rename(source / name, target / name);
    }
    // moveMissing reports every name, including those it then skips, so the same test is made here
    // to log just the games that really move.
    moveMissing(source / "common", target / "common", [&](const std::string& name) {
        if (!Files::existsOrIsLink(target / "common" / name))
            log("  " + name + " → gemeinsame Steam-Bibliothek");
    });
    moveMissing(source / "shadercache", target / "shadercache", nullptr);
}

bool isEmptyDirectory(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    // A folder that cannot be listed counts as not empty, which keeps takeOverLocal from deleting
    // something it could not look into.
    if (error)
        return false;
    for (const auto& entry : entries)
        if (entry.path().filename() != ".DS_Store")
            return false;
    return true;
}

// Works in three steps: ask Steam to shut down, give it time to leave, then kill what remains. A
// failed or timed-out request does not end the function, so the later steps still run.
void stopSteam(const GameLayout& layout, const LaunchPlan& plan, std::stop_token stop) {
    try {
        ProcessRunner().run(plan.engine.wine(), {SteamAdapter::exe, "-shutdown"}, containerEnvironment(layout, plan),
                            {.workingDirectory = layout.driveC(),
                             .logFile = layout.logs() / "steam.log",
                             .timeout = std::chrono::seconds(60)});
    } catch (const Error&) {
        // Steam may not run at all; whatever is left gets killed below.
    }
    // Looks for steam.exe alone and sleeps only in passes that find it, which bounds the waiting
    // at about 30 seconds of sleep.
    for (int pass = 0; pass < 30; ++pass)
        if (!ProcessScanner::find("steam.exe", layout.prefix()).empty())
            sleepFor(std::chrono::seconds(1), stop);
    // Taken from a new scan after the waiting, and wider than the loop's test: steamwebhelper.exe
    // and steamservice.exe can outlive steam.exe.
    std::vector<ProcessScanner::Info> leftovers;
    for (ProcessScanner::Info& process : ProcessScanner::processes(layout.prefix()))
        if (isOneOf(process.windowsExe(), steamProcesses))
            leftovers.push_back(std::move(process));
    killProcesses(leftovers);
}

// Containers are handled one after another in name order, and each is checked for a running game
// before anything in it is stopped. If a later one throws, the earlier ones have already been
// released.
void releaseOtherPrefixes(const DataRoot& dataRoot, const GameLayout& except, const LaunchPlan& plan, bool ubisoft,
                          const LogSink& log, std::stop_token stop) {
    std::vector<std::string> names = entryNames(dataRoot.url() / "Games");
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name == containerName(except))
            continue;
        GameLayout layout(dataRoot.url() / "Games" / name);
        std::vector<ProcessScanner::Info> processes = ProcessScanner::processes(layout.prefix());
        // Stays empty unless Ubisoft was asked for, so without that flag its processes neither
        // keep a container in the loop nor get killed.
        std::vector<ProcessScanner::Info> ubisoftLeft;
        if (ubisoft)
            for (const ProcessScanner::Info& process : processes)
                if (isOneOf(process.windowsExe(), ubisoftProcesses))
                    ubisoftLeft.push_back(process);
        bool steamRuns = std::any_of(processes.begin(), processes.end(), [](const ProcessScanner::Info& process) {
            std::optional<std::string> exe = process.windowsExe();
            return exe && Text::equalsIgnoringCase(*exe, "steam.exe");
        });
        if (!steamRuns && ubisoftLeft.empty())
            continue;
        // A game is recognized by its first argument, for example "C:\Program Files
        // (x86)\Steam\steamapps\common\Game\game.exe". Lowercasing the path first makes the test
        // independent of how the folders are spelled.
        for (const ProcessScanner::Info& process : processes)
            if (!process.arguments.empty() &&
                Text::lowercased(process.arguments.front()).find("\\steamapps\\common\\") != std::string::npos)
                throw GameSession::SessionError("Steam wird gerade von " + name + " benutzt (" +
                                                process.windowsExe().value_or("Spiel") +
                                                " läuft). Bitte das Spiel zuerst beenden.");
        if (steamRuns) {
            log("Beende Steam von " + name + " (gemeinsames Steam) …");
            stopSteam(layout, plan, stop);
        }
        killProcesses(ubisoftLeft);
    }
}

// A missing login file and a file without an account both give an empty list, so no auto-login
// values are set.
std::vector<Action::RegistryEntry> registry(const DataRoot& dataRoot) {
    std::optional<std::string> text = Files::readText(root(dataRoot) / "Program Files/config/loginusers.vdf");
    if (!text)
        return {};
    std::optional<std::string> account = mostRecentAccount(*text);
    if (!account)
        return {};
    const char* key = "HKEY_CURRENT_USER\\Software\\Valve\\Steam";
    return {{key, "AutoLoginUser", "sz", JSONValue::string(*account)},
            {key, "RememberPassword", "dword", JSONValue::number("1")}};
}

// Relies on "AccountName" coming before "MostRecent" within an account. With alpha marked "0" and
// beta marked "1" the result is beta; if no account is marked "1", it is the first one, alpha.
std::optional<std::string> mostRecentAccount(std::string_view loginUsers) {
    std::optional<std::string> current, first, mostRecent;
    for (std::string_view line : Text::nonEmptyLines(loginUsers)) {
        // Blank pieces are dropped, the others kept untrimmed.
        std::vector<std::string_view> pieces;
        // The line "AccountName" "alpha" splits at its quotes into blanks, the key, a blank, the
        // value and an empty end, which leaves two pieces. An empty value is dropped as well, so
        // such a line is skipped below.
        for (std::string_view piece : SteamLibraryFolders::quoteSeparated(line))
            if (piece.find_first_not_of(" \t") != std::string_view::npos)
                pieces.push_back(piece);
        if (pieces.size() < 2)
            continue;
        if (Text::equalsIgnoringCase(pieces[0], "AccountName")) {
            current = std::string(pieces[1]);
            if (!first)
                first = current;
        } else if (Text::equalsIgnoringCase(pieces[0], "MostRecent") && pieces[1] == "1") {
            mostRecent = current;
        }
    }
    return mostRecent ? mostRecent : first;
}

}  // namespace klt::SharedSteam
