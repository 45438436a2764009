/*
 * Installs a game through Battle.net inside a Windows prefix and judges from files on disk whether
 * it is there and whether the launcher is ready to start it. installState() is the centre: it
 * reads product.db through ProductDB, maps the recorded Windows path to a real one and accepts a
 * game folder only strictly inside drive C: or a registered library. installGame() asks it first,
 * installs the launcher if that is missing, applies the file actions and then leaves the rest to
 * the user in the launcher's window. isReadyToLaunch() goes by the launcher's logs instead. Each
 * query reads the disk anew.
 */
#include "RuntimeKit/Stores/BattleNet.h"

#include "KLTFoundation/CaseInsensitivePath.h"
#include "KLTFoundation/Text.h"
#include "KLTFoundation/UTF8.h"
#include "Platform/Cancellation.h"
#include "Platform/Files.h"
#include "Platform/PathResolution.h"
#include "Platform/PreferredLanguages.h"
#include "RecipeEngine/FileActions.h"
#include "RuntimeKit/Sessions/GameSession.h"
#include "RuntimeKit/Sessions/LaunchPlan.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "RuntimeKit/Stores/Protobuf.h"
#include "RuntimeKit/Stores/Stores.h"

#include <algorithm>
#include <chrono>

namespace klt {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace ProductDB {

namespace {

// An absent field counts as false, which suits protobuf, where a false value may simply not be
// written.
bool isOne(const Protobuf::Field* field) {
    return field && field->varint == 1u;
}

// The path sits one level deeper, as field 1 of a nested message; if that does not parse, the
// product just has no path.
std::optional<std::string> installPath(const Protobuf::Field& field) {
    std::optional<std::vector<Protobuf::Field>> message = field.message();
    const Protobuf::Field* path = message ? Protobuf::first(*message, 1) : nullptr;
    return path ? path->string() : std::nullopt;
}

// State 1 carries the two flags and state 4 the progress. A state that is absent leaves the
// product's defaults, while a state 1 without a flag sets that flag to false.
void readStates(const Protobuf::Field& field, Product& product) {
    std::optional<std::vector<Protobuf::Field>> states = field.message();
    if (!states)
        return;
    for (const Protobuf::Field& state : *states) {
        std::optional<std::vector<Protobuf::Field>> message = state.message();
        if (!message)
            continue;
        if (state.number == 1) {
            product.installed = isOne(Protobuf::first(*message, 1));
            product.playable = isOne(Protobuf::first(*message, 2));
        } else if (state.number == 4) {
            const Protobuf::Field* value = Protobuf::first(*message, 2);
            // Clamped to 0…1, so 1.7 becomes 1 and -0.2 becomes 0. The comparison is negated
            // because std::min would let a NaN through.
            if (std::optional<double> progress = value ? value->doubleValue() : std::nullopt)
                product.progress = !(*progress > 0) ? 0.0 : std::min(*progress, 1.0);  // NaN counts as 0
        }
    }
}

// Unknown field numbers are passed over, so additional fields in the database do no harm. If a
// number occurs twice, the later one wins.
Product product(const std::vector<Protobuf::Field>& message) {
    Product result;
    for (const Protobuf::Field& field : message) {
        switch (field.number) {
        case 1:
            result.uid = field.string().value_or("");
            break;
        case 2:
            result.productCode = field.string().value_or("");
            break;
        case 3:
            result.installPath = installPath(field);
            break;
        case 4:
            readStates(field, result);
            break;
        default:
            break;
        }
    }
    return result;
}

}  // namespace

bool Product::matches(std::string_view appId) const {
    return Text::equalsIgnoringCase(productCode, appId) || Text::equalsIgnoringCase(uid, appId);
}

// Bytes that do not parse give an empty list, which installState() treats like a game that is not
// listed. A single broken entry is skipped without losing the others.
std::vector<Product> products(std::string_view bytes) {
    std::vector<Product> result;
    std::optional<std::vector<Protobuf::Field>> fields = Protobuf::fields(bytes);
    if (!fields)
        return result;
    for (const Protobuf::Field& field : *fields) {
        if (field.number != 1)
            continue;
        std::optional<std::vector<Protobuf::Field>> message = field.message();
        if (!message)
            continue;
        Product entry = product(*message);
        // An entry with neither name could not be told apart by matches().
        if (!entry.uid.empty() || !entry.productCode.empty())
            result.push_back(std::move(entry));
    }
    return result;
}

}  // namespace ProductDB

namespace {

// The path with its links followed; nothing for a loop of links.
std::optional<fs::path> resolvedPath(const fs::path& path) {
    try {
        return PathResolution::resolved(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Both sides have their links followed before they are compared, so a link inside the root that
// leads elsewhere does not count as inside. A path that cannot be resolved lies nowhere.
bool liesIn(const fs::path& path, const fs::path& root, bool strictlyBelow) {
    std::optional<fs::path> where = resolvedPath(path);
    std::optional<fs::path> base = resolvedPath(root);
    if (!where || !base || !PathResolution::isWithin(*where, *base))
        return false;
    // For the root itself the relative path is ".", which is refused when the path must be
    // strictly below.
    return !strictlyBelow || where->lexically_relative(*base) != ".";
}

// Inside drive C: or a library's folder; strictly below them for a game folder,
// which moves and uninstalls act on.
bool staysInside(const fs::path& path, const GameLayout& layout, const std::vector<ExternalLibrary>& libraries,
                 bool strictlyBelow) {
    if (liesIn(path, layout.driveC(), strictlyBelow))
        return true;
    return std::any_of(libraries.begin(), libraries.end(),
                       [&](const ExternalLibrary& library) { return liesIn(path, library.root(), strictlyBelow); });
}

// A Windows path split into its drive letter (lower case) and the rest; nothing
// for a path with a control character (a NUL would end the path that the system
// sees behind every check) or a ".." component.
std::optional<std::pair<char, std::string>> splitWindowsPath(std::string_view windows) {
    if (std::any_of(windows.begin(), windows.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return std::nullopt;
    std::string path(windows);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.size() < 2 || path[1] != ':')
        return std::nullopt;
    char letter = path[0] >= 'A' && path[0] <= 'Z' ? char(path[0] - 'A' + 'a') : path[0];
    // "C:\Games\Foo\" becomes 'c' and "Games/Foo". For "C:\" the rest is empty and means the drive
    // itself: both erase calls cope with finding no other character, since npos + 1 is 0.
    std::string rest = path.substr(2);
    rest.erase(0, rest.find_first_not_of('/'));
    rest.erase(rest.find_last_not_of('/') + 1);
    for (const fs::path& component : fs::path(rest))
        if (component == "..")
            return std::nullopt;
    return std::pair(letter, rest);
}

// Maps a Windows path to the real one if its drive is C: or belongs to a registered library. The
// check comes after the mapping because links on the way can lead anywhere.
std::optional<fs::path> mapWindowsPath(std::string_view windows, const GameLayout& layout,
                                       const std::vector<ExternalLibrary>& libraries) {
    std::optional<std::pair<char, std::string>> split = splitWindowsPath(windows);
    if (!split)
        return std::nullopt;
    const auto& [letter, rest] = *split;
    fs::path result;
    if (letter == 'c') {
        result = CaseInsensitivePath::resolve(layout.driveC(), rest);
        // A folder moved out to the library stays behind as a link into it.
        return staysInside(result, layout, libraries, false) ? std::optional(result) : std::nullopt;
    }
    const std::string drive(1, letter);  // a lambda may not capture a structured binding in clang 14
    auto library = std::find_if(libraries.begin(), libraries.end(),
                                [&](const ExternalLibrary& entry) { return entry.drive == drive; });
    if (library == libraries.end())
        return std::nullopt;
    // The way leads through the prefix's own drive link, as it does for Windows programs. If that
    // link points somewhere other than the registered library, liesIn() fails and the path is
    // refused.
    result = CaseInsensitivePath::resolve(layout.prefix() / "dosdevices" / (std::string(1, letter) + ":"), rest);
    return liesIn(result, library->root(), false) ? std::optional(result) : std::nullopt;
}

// The first folder of drive C: that is a symbolic link leading out of drive C:
// and every registered library: a game moved to a library that is no longer
// registered, or to a place of the user's.
std::optional<fs::path> linkOutside(const std::vector<fs::path>& candidates, const GameLayout& layout,
                                    const std::vector<ExternalLibrary>& libraries) {
    // The parent has to resolve into drive C:, so the candidate itself must be the link that leads
    // out, not a folder above it. A link that ends in a loop counts as leading out too, since it
    // resolves to nothing.
    for (const fs::path& candidate : candidates)
        if (Files::linkTarget(candidate) && liesIn(candidate.parent_path(), layout.driveC(), false) &&
            !staysInside(candidate, layout, libraries, false))
            return candidate;
    return std::nullopt;
}

std::optional<Date> modificationDate(const fs::directory_entry& entry) {
    std::error_code error;
    fs::file_time_type time = entry.last_write_time(error);
    if (error)
        return std::nullopt;
    // The file clock's epoch is up to the standard library, so the time goes through the system
    // clock, which counts from 1970.
    auto since1970 = std::chrono::file_clock::to_sys(time).time_since_epoch();
    return Date{std::chrono::duration<double>(since1970).count()};
}

std::string asciiLowercased(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Battle.net's own logs modified at or after `since`, newest first.
std::vector<fs::path> recentLogs(const fs::path& folder, Date since) {
    std::vector<std::pair<Date, fs::path>> logs;
    std::error_code error;
    // With the error code, a folder that cannot be opened yields an empty range, hence no logs.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::string name = asciiLowercased(entry.path().filename().string());
        if (!name.starts_with("battle.net-") || asciiLowercased(entry.path().extension().string()) != ".log")
            continue;
        std::optional<Date> modified = modificationDate(entry);
        // Older logs belong to earlier runs of the launcher and could report a readiness that no
        // longer holds.
        if (modified && *modified >= since)
            logs.emplace_back(*modified, entry.path());
    }
    std::stable_sort(logs.begin(), logs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> result;
    for (auto& [modified, path] : logs)
        result.push_back(std::move(path));
    return result;
}

// undecided means that the log says nothing about the product either way; isReadyToLaunch() then
// goes by elapsed time.
enum class Verdict { ready, notPlayable, undecided };

// The last statement about the product wins: playable=0 followed later by playable=1 gives ready,
// the reverse notPlayable. Lines without the marker concern something else and are passed over.
Verdict playability(std::string_view log, const std::string& marker) {
    std::optional<bool> playable;
    for (std::string_view line : Text::nonEmptyLines(log)) {
        if (line.find(marker) == std::string_view::npos)
            continue;
        if (line.find("playable=1") != std::string_view::npos)
            playable = true;
        else if (line.find("playable=0") != std::string_view::npos)
            playable = false;
    }
    if (!playable)
        return Verdict::undecided;
    return *playable ? Verdict::ready : Verdict::notPlayable;
}

}  // namespace

namespace {

fs::path launcherPath(const GameLayout& layout) {
    return CaseInsensitivePath::resolve(layout.driveC(), "Program Files (x86)/Battle.net/Battle.net.exe");
}

// The pre-launch file actions, in order; a failing one does not stop the install.
void applyFileActions(const GameSession& session, const LaunchPlan& plan) {
    // A game moved to a library lies outside the layout's root, so the library roots have to be
    // handed over as well.
    std::vector<fs::path> writable{session.layout().root()};
    for (const ExternalLibrary& library : GameLibraries::load(session.dataRoot()))
        writable.push_back(library.root());
    FileActions actions(plan.variables, writable);
    for (const Action& action : plan.prelaunchActions) {
        // The plan may also hold actions of other kinds, which are not carried out here.
        if (!FileActions::handles(action))
            continue;
        try {
            actions.apply(action);
        } catch (const std::exception&) {
        }
    }
}

}  // namespace

bool BattleNetAdapter::isGameInstalled(GameSession& session, const LaunchPlan&) const {
    return installState(session.recipe(), session.layout()).installed;
}

// Returns once the launcher has been opened, without waiting for the game: the user starts that
// install by hand, and installState() shows its progress. The order matters, since the launcher
// must exist before it can be opened and the file actions should be done before it runs.
void BattleNetAdapter::installGame(GameSession& session, const LaunchPlan& plan, std::stop_token stop) const {
    const Recipe& recipe = session.recipe();
    if (installState(recipe, session.layout()).installed) {
        session.log()("      " + recipe.title + " ist in Battle.net installiert");
        return;
    }
    if (!Files::exists(launcherPath(session.layout())))
        installLauncher(session, plan, stop);
    applyFileActions(session, plan);
    session.spawnStore(plan, Stores::openCommand(recipe), session.layout().logs() / "battlenet.log");
    session.log()("      Bitte in Battle.net anmelden, " + recipe.title +
                  " wählen und „Installieren“ klicken (vorgeschlagenen Ordner beibehalten)");
}

// Needs the setup program in the downloads folder already. Returns when the launcher's executable
// exists and the setup has ended or used up its extra time; throws when the launcher does not
// appear.
void BattleNetAdapter::installLauncher(GameSession& session, const LaunchPlan& plan, std::stop_token stop) const {
    const GameLayout& layout = session.layout();
    fs::path installer = layout.downloads() / setupFile;
    if (!Files::existsOrIsLink(installer))
        throw GameSession::SessionError("Battle.net-Setup.exe fehlt – Download-Schritt im Rezept prüfen");
    // Wine shows the Unix root as drive Z:, so "/a/b.exe" becomes "Z:\a\b.exe".
    std::string windowsInstaller = "Z:" + installer.string();
    std::replace(windowsInstaller.begin(), windowsInstaller.end(), '/', '\\');

    session.log()("      Battle.net-Installer geöffnet – bitte im Fenster bestätigen …");
    session.spawnStore(plan, {windowsInstaller, "--lang=" + installerLanguage()},
                       layout.logs() / "battlenet-setup.log");

    // The steady clock keeps the limit at 30 minutes even if the system time is changed meanwhile.
    auto deadline = std::chrono::steady_clock::now() + 1800s;
    // The path is worked out anew on each round, because its folders may come into being, in
    // whatever spelling, while the installer runs.
    while (!Files::exists(launcherPath(layout))) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw GameSession::SessionError("Battle.net wurde nicht installiert (Zeitlimit 30 min)");
        // Sleeping before the process check gives the installer time to show up; checked at once,
        // the prefix could still be empty and the install would count as aborted.
        sleepFor(2s, stop);
        if (ProcessScanner::processes(layout.prefix()).empty())
            throw GameSession::SessionError("Battle.net-Installation abgebrochen (Installer geschlossen)");
    }
    // The installer goes on setting up Battle.net for a while after the launcher appears.
    auto finishDeadline = std::chrono::steady_clock::now() + 600s;
    // Running out of these ten minutes is no error, as the launcher is already in place.
    while (!ProcessScanner::find(setupFile, layout.prefix()).empty() &&
           std::chrono::steady_clock::now() < finishDeadline)
        sleepFor(2s, stop);
    session.log()("      Battle.net installiert");
}

// Combines the launcher's database with what is on disk. Without a database or an entry for the
// game the answer is not installed, but the recipe's usual folder is still reported if it passes
// gameFolder().
BattleNetAdapter::InstallState BattleNetAdapter::installState(const Recipe& recipe, const GameLayout& layout) {
    std::vector<ExternalLibrary> libraries = GameLibraries::load(layout.dataRoot());
    auto gameFolder = [&](const fs::path& path) -> std::optional<fs::path> {
        return staysInside(path, layout, libraries, true) ? std::optional(path) : std::nullopt;
    };
    const fs::path recipeFolder =
        CaseInsensitivePath::resolve(layout.driveC(), fs::path("Program Files (x86)") / recipe.store.installFolder);
    // Stands in when the database names no folder or one that is refused.
    std::optional<fs::path> fallback = gameFolder(recipeFolder);
    std::vector<fs::path> candidates{recipeFolder};
    auto withLinkOutside = [&](InstallState state) {
        // A link leading out is looked for just when no folder was accepted, so gameDir and
        // linkOutside are not both set.
        if (!state.gameDir)
            state.linkOutside = linkOutside(candidates, layout, libraries);
        return state;
    };

    std::optional<std::string> database =
        Files::readText(CaseInsensitivePath::resolve(layout.driveC(), "ProgramData/Battle.net/Agent/product.db"));
    if (!database)
        return withLinkOutside({.installed = false, .progress = std::nullopt, .gameDir = fallback});
    std::vector<ProductDB::Product> products = ProductDB::products(*database);
    auto product = std::find_if(products.begin(), products.end(),
                                [&](const ProductDB::Product& entry) { return entry.matches(recipe.store.appId); });
    if (product == products.end())
        return withLinkOutside({.installed = false, .progress = std::nullopt, .gameDir = fallback});

    std::optional<fs::path> gameDir;
    if (product->installPath) {
        // Two checks apply: mapWindowsPath() accepts a drive's root, gameFolder() does not. A
        // recorded "C:\" is therefore refused and the fallback is used.
        if (std::optional<fs::path> mapped = mapWindowsPath(*product->installPath, layout, libraries))
            gameDir = gameFolder(*mapped);
        // The recorded folder goes before the recipe's, so linkOutside() reports it first. Paths
        // on other drives are left out because that search concerns links in drive C:.
        if (auto split = splitWindowsPath(*product->installPath); split && split->first == 'c')
            candidates.insert(candidates.begin(), CaseInsensitivePath::resolve(layout.driveC(), split->second));
    }
    if (!gameDir)
        gameDir = fallback;

    // The database alone is not enough, since its entry can outlast a deleted folder; the
    // executable must exist too. If it is missing, the game counts as not installed and the
    // recorded progress is passed on.
    bool installed =
        product->playable && gameDir && Files::exists(CaseInsensitivePath::resolve(*gameDir, recipe.store.executable));
    return withLinkOutside(
        {.installed = installed, .progress = installed ? std::nullopt : product->progress, .gameDir = gameDir});
}

// Accepts a drive's root as well, so a result is not necessarily a folder that installState()
// would take for a game.
std::optional<fs::path> BattleNetAdapter::unixPath(std::string_view windows, const GameLayout& layout) {
    return mapWindowsPath(windows, layout, GameLibraries::load(layout.dataRoot()));
}

fs::path BattleNetAdapter::logDirectory(const GameLayout& layout, const std::string& windowsUser) {
    return CaseInsensitivePath::resolve(layout.driveC(),
                                        fs::path("users") / windowsUser / "AppData/Local/Battle.net/Logs");
}

// Goes through the logs from newest to oldest and stops at the first that proves readiness. A log
// counts once it holds the ready phrase; then either it calls the product playable, or it is
// silent about the product and the phrase is older than `fallbackAfter`.
bool BattleNetAdapter::isReadyToLaunch(const Recipe& recipe, const GameLayout& layout, const std::string& windowsUser,
                                       Date since, std::chrono::seconds fallbackAfter) {
    static constexpr std::string_view readyPhrase = "Account manager state has changed to: Ready";
    const std::string marker = "InstallState (" + Text::lowercased(recipe.store.appId);
    for (const fs::path& file : recentLogs(logDirectory(layout, windowsUser), since)) {
        std::optional<std::string> log = Files::readText(file);
        if (!log || !UTF8::isValid(*log))
            continue;
        size_t ready = log->find(readyPhrase);
        if (ready == std::string::npos)
            continue;
        switch (playability(*log, marker)) {
        case Verdict::ready:
            return true;
        case Verdict::notPlayable:
            // Moves on to the next older log, whereas the break below merely leaves the switch and
            // goes on to the time check.
            continue;
        case Verdict::undecided:
            break;
        }
        // Cutting the text at the phrase leaves the start of its own line as the last piece, and
        // that is where the time stands.
        std::vector<std::string_view> before = Text::nonEmptyLines(std::string_view(*log).substr(0, ready));
        std::optional<Date> readyAt = logTime(before.empty() ? std::nullopt : std::optional(before.back()));
        // With a `fallbackAfter` of 30 s, a phrase logged 31 s ago is enough and one logged 30 s
        // ago is not. Without a readable time the log proves nothing and the next one is tried.
        if (readyAt && Date::now() - *readyAt > fallbackAfter)
            return true;
    }
    return false;
}

// Expects the date as the second word and the time as the third, and reads them as UTC. Fractions
// are cut off: "21:14:03.512" counts as "21:14:03".
std::optional<Date> BattleNetAdapter::logTime(std::optional<std::string_view> line) {
    if (!line)
        return std::nullopt;
    std::vector<std::string_view> words;
    // Several spaces in a row make no empty words, so padding does not shift the positions. At the
    // last word `end` is the line's size, and the step past it ends the loop.
    for (size_t start = 0; start < line->size();) {
        size_t end = std::min(line->find(' ', start), line->size());
        if (end > start)
            words.push_back(line->substr(start, end - start));
        start = end + 1;
    }
    if (words.size() < 3)
        return std::nullopt;
    std::string_view time = words[2].substr(0, 8);
    if (words[1].size() != 10 || time.size() != 8)
        return std::nullopt;
    return Date::parseISO8601(std::string(words[1]) + "T" + std::string(time) + "Z");
}

// Just the first preferred language decides: "de-AT" gives deDE, while any language not starting
// with "de", or an empty list, gives enUS.
std::string BattleNetAdapter::installerLanguage() {
    std::vector<std::string> languages = preferredLanguages();
    return !languages.empty() && languages.front().starts_with("de") ? "deDE" : "enUS";
}

}  // namespace klt
