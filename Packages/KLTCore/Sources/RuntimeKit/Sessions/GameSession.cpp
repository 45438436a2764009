/*
 * Sets up and runs one game's Wine container: it creates the prefix, works through the recipe's
 * steps, prepares a launch and starts the store and the dialog helper. Most of it works from a
 * LaunchPlan, which plan() builds anew from recipe, options, components, display, Steam login and
 * library drives. setup() runs the steps under a journal, so a broken-off setup goes on where it
 * stopped; prepareLaunch() readies an existing prefix and returns the plan to start with. Two hash
 * files carry state between runs: one in the prefix for the last imported registry text, one in
 * the container for the settings the store was started with.
 */
#include "RuntimeKit/Sessions/GameSession.h"

#include "KLTFoundation/CaseInsensitivePath.h"
#include "KLTFoundation/Hashing.h"
#include "KLTFoundation/JSONCoding.h"
#include "KLTFoundation/SafeName.h"
#include "Platform/AtomicFile.h"
#include "Platform/Cancellation.h"
#include "Platform/Files.h"
#include "Platform/Folders.h"
#include "Platform/PathResolution.h"
#include "Platform/ProcessEnvironment.h"
#include "RecipeEngine/FileActions.h"
#include "RecipeEngine/Journal.h"
#include "RuntimeKit/Provisioning/Downloader.h"
#include "RuntimeKit/Provisioning/RuntimeComposer.h"
#include "RuntimeKit/Provisioning/WindowsFonts.h"
#include "RuntimeKit/Sessions/GameHost.h"
#include "RuntimeKit/Sessions/GameUninstall.h"
#include "RuntimeKit/Sessions/LaunchPlanner.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "RuntimeKit/Stores/SharedSteam.h"
#include "RuntimeKit/Stores/Steam.h"
#include "RuntimeKit/Stores/SteamLibraryFolders.h"
#include "RuntimeKit/Stores/StoreAdapter.h"
#include "RuntimeKit/Stores/Stores.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace klt {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// "Z:" and the path with backslashes: where Wine's drive Z: shows a host path.
std::string zDrivePath(const fs::path& path) {
    // "/opt/a/b.exe" becomes "Z:\opt\a\b.exe". This holds because drive Z: points to the root of
    // the host's file system, a link that ensurePrefix restores if it is lost.
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

std::string lowercased(std::string text) {
    // The parameter is an unsigned char because tolower is undefined for the negative values that
    // a plain char can have with non-ASCII text.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Both spellings are in use, as in "de_DE.UTF-8" and "de_DE.utf8".
bool namesUTF8(const std::string& locale) {
    std::string name = lowercased(locale);
    return name.find(".utf-8") != std::string::npos || name.find(".utf8") != std::string::npos;
}

// Wine reads its arguments in the character set of the locale it runs
// under: non-ASCII text passes intact only under a UTF-8 one. The locale is
// that of LC_ALL, else LC_CTYPE, else LANG; when it is not UTF-8, LC_ALL
// becomes its language with UTF-8 (or C.UTF-8) for this one process.
ProcessRunner::Environment forArguments(ProcessRunner::Environment environment,
                                        const std::vector<std::string>& arguments) {
    bool nonASCII = std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        // In UTF-8 each byte of a non-ASCII character is 0x80 or higher, so one such byte is proof
        // enough. The unsigned type matters: as a signed char the comparison would never hold.
        return std::any_of(argument.begin(), argument.end(), [](unsigned char c) { return c >= 0x80; });
    });
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        auto found = environment.find(name);
        // An empty variable counts as unset. The first one with a value wins even if a later one
        // is UTF-8: LC_ALL=C with LANG=de_DE.UTF-8 gives "C".
        if (found != environment.end() && !found->second.empty()) {
            locale = found->second;
            break;
        }
    }
    if (!nonASCII || namesUTF8(locale))
        return environment;
    // Cuts off character set and modifier: "de_DE.ISO-8859-15@euro" gives "de_DE" and then
    // "de_DE.UTF-8". With no locale set at all the language is empty and C.UTF-8 is used, as it is
    // for a locale the system does not have.
    std::string language = locale.substr(0, locale.find_first_of(".@"));
    std::string utf8 = language + ".UTF-8";
    environment["LC_ALL"] =
        !language.empty() && language != "C" && language != "POSIX" && ProcessEnvironment::hasLocale(utf8) ? utf8
                                                                                                           : "C.UTF-8";
    return environment;
}

// Text in the format of a .reg file, to be appended to the plan's own. The leading line break
// separates the key from what comes before, and a version not listed adds nothing.
const char* windowsVersionBlock(const std::string& version) {
    if (version == "win10")
        return "\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion]\n"
               "\"CurrentVersion\"=\"6.3\"\n"
               "\"CurrentMajorVersionNumber\"=dword:0000000a\n"
               "\"CurrentMinorVersionNumber\"=dword:00000000\n"
               "\"CurrentBuild\"=\"19045\"\n"
               "\"CurrentBuildNumber\"=\"19045\"\n"
               "\"ProductName\"=\"Windows 10 Pro\"\n";
    // Differs from the block above in the build number alone. Windows 11 itself keeps "Windows 10
    // Pro" as ProductName and major version 10 (0000000a in hex), so programs tell the two apart
    // by the build.
    if (version == "win11")
        return "\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion]\n"
               "\"CurrentVersion\"=\"6.3\"\n"
               "\"CurrentMajorVersionNumber\"=dword:0000000a\n"
               "\"CurrentMinorVersionNumber\"=dword:00000000\n"
               "\"CurrentBuild\"=\"22631\"\n"
               "\"CurrentBuildNumber\"=\"22631\"\n"
               "\"ProductName\"=\"Windows 10 Pro\"\n";
    return "";
}

// Wine's start, also through cmd, runs a host program given after "/unix"
// (any letter case, also inside one argument that cmd splits itself).
void refuseHostStart(const std::string& program, const std::vector<std::string>& arguments) {
    // Without a separator find_last_of gives npos, and adding 1 makes it 0, so a bare name is kept
    // whole. "C:\windows\system32\CMD.EXE" comes out as "cmd".
    std::string name = lowercased(program.substr(program.find_last_of("/\\") + 1));
    if (name.ends_with(".exe"))
        name.resize(name.size() - 4);
    if (name != "start" && name != "cmd")
        return;
    // Starts at 1 because the first argument is the program itself. The text is searched for
    // inside each argument, so cmd with "/c" and "start /unix /bin/ls" is refused as well.
    for (size_t i = 1; i < arguments.size(); ++i) {
        std::string argument = lowercased(arguments[i]);
        if (argument.find("/unix") == std::string::npos)
            continue;
        // The message names the host program where it stands alone.
        std::string host = argument == "/unix" && i + 1 < arguments.size() ? arguments[i + 1] : arguments[i];
        throw GameSession::SessionError("Programm „" + host + "“ liegt außerhalb des Containers und der Bibliothek");
    }
}

// Polls until done() holds, testing once more after the deadline.
bool pollUntil(const std::function<bool()>& done, std::chrono::seconds timeout, std::chrono::seconds interval,
               const std::stop_token& stop) {
    // A steady clock, so that setting the system's time neither shortens nor stretches the wait.
    // With a timeout of 5 s and an interval of 2 s, done() is tested at about 0, 2, 4 and 6 s
    // before this gives up.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        sleepFor(interval, stop);
    }
    return true;
}

}  // namespace

// The layout is made from the members, not from the parameters, which have been moved from by
// then. This needs recipe_ and dataRoot_ to be declared before layout_ in the class, since members
// are initialised in that order.
GameSession::GameSession(Recipe recipe, DataRoot dataRoot, LaunchOptions options, LogSink log)
    : recipe_(std::move(recipe)),
      dataRoot_(std::move(dataRoot)),
      layout_(dataRoot_.game(recipe_.id)),
      options_(std::move(options)),
      log_(std::move(log)) {}

// One write per line, so that lines of other threads never run into it.
void GameSession::printLine(const std::string& line) {
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushed at once, because stdout is buffered in blocks when it is a pipe or a file, and
    // progress would show up late.
    std::fflush(stdout);
}

EngineInstall GameSession::engine() const {
    const std::string& ref = recipe_.engine;
    size_t at = ref.find('@');
    // The reference becomes a folder name below the engines folder, so both halves must be plain
    // path components. "name@1" is looked for as "name@1/bin/wine"; a reference without "@" is
    // refused.
    if (at == std::string::npos || !SafeName::isComponent(ref.substr(0, at)) ||
        !SafeName::isComponent(ref.substr(at + 1)))
        throw SessionError("Ungültige Engine-Referenz „" + ref + "“: erwartet ist Name@Version");
    fs::path root = dataRoot_.engines() / ref;
    if (!Files::isExecutableFile(root / "bin/wine"))
        throw SessionError("Engine " + ref + " ist nicht installiert (" + root.string() + ")");
    return {ref, root};
}

std::vector<InstalledComponent> GameSession::installedComponents() const {
    std::vector<std::string> names;
    std::error_code error;
    // Uses the error code forms, so a missing components folder gives an empty list and a read
    // error ends the listing, neither with an exception.
    for (fs::directory_iterator entry(dataRoot_.components(), error), end; !error && entry != end;
         entry.increment(error))
        names.push_back(entry->path().filename().string());
    // Directory order is not defined. Sorting makes the result repeatable, also when two folders
    // hold a component with the same reference: runtime() takes the first.
    std::sort(names.begin(), names.end());
    std::vector<InstalledComponent> components;
    for (const std::string& name : names) {
        fs::path folder = dataRoot_.components() / name;
        try {
            components.push_back({ComponentManifest::load(folder), folder});
        } catch (const std::exception&) {
            // Half-installed or foreign folders do not count as components.
        }
    }
    return components;
}

std::optional<Recipe::GraphicsProfile> GameSession::graphicsProfile() const {
    // An ID that the recipe does not know is no error; the default profile takes its place.
    if (options_.graphicsProfileID)
        for (const Recipe::GraphicsProfile& profile : recipe_.graphicsProfiles)
            if (profile.id == *options_.graphicsProfileID)
                return profile;
    return recipe_.defaultGraphicsProfile();
}

std::pair<EngineInstall, std::vector<InstalledComponent>> GameSession::runtime() const {
    std::optional<Recipe::GraphicsProfile> profile = graphicsProfile();
    if (!profile)
        throw SessionError("Kein Grafikprofil");
    // Components are matched by the reference in their manifest, not by folder name. The selection
    // keeps the order of the profile's list, whatever the order on disk.
    std::vector<InstalledComponent> installed = installedComponents();
    std::vector<InstalledComponent> selected;
    for (const std::string& ref : profile->components) {
        auto found = std::find_if(installed.begin(), installed.end(),
                                  [&](const InstalledComponent& component) { return component.manifest.ref() == ref; });
        if (found == installed.end())
            throw SessionError("Komponente " + ref + " fehlt in " + dataRoot_.components().string());
        selected.push_back(*found);
    }
    return {RuntimeComposer::compose(layout_, engine(), selected), selected};
}

LaunchPlan GameSession::plan(const std::optional<DisplayTarget>& display) const {
    auto [runtimeEngine, components] = runtime();
    std::optional<DisplayTarget> target = display;
    // A display given by the caller is used as it is; the main display is looked up only without
    // one.
    if (!target) {
        std::optional<Displays::Info> main = Displays::main(displays_);
        if (!main)
            throw SessionError("Kein Bildschirm gefunden");
        target = main->target();
    }
    LaunchPlan plan = LaunchPlanner::plan(recipe_, layout_, runtimeEngine, components, *target, options_,
                                          ProcessEnvironment::current());
    // The login entries and the drives below join the plan's registry, so they are part of the
    // text that is imported and hashed. A change in either therefore leads to a new import at the
    // next launch.
    if (recipe_.store.kind == StoreKind::steam) {
        std::vector<Action::RegistryEntry> login = SharedSteam::registry(dataRoot_);
        plan.registry.insert(plan.registry.end(), login.begin(), login.end());
    }
    std::vector<Action::RegistryEntry> drives = GameLibraries::registryEntries(GameLibraries::load(dataRoot_));
    plan.registry.insert(plan.registry.end(), drives.begin(), drives.end());
    return plan;
}

std::map<std::string, std::string> GameSession::environment() const {
    return plan().environment;
}

fs::path GameSession::workingDirectory() const {
    // Before the prefix is created there is no drive C: yet; the container's root, made by
    // ensureDirectories, lets wineboot start all the same.
    return Files::exists(layout_.driveC()) ? layout_.driveC() : layout_.root();
}

bool GameSession::isRunning() const {
    // Counts whatever runs in the prefix, be it the game, its store or a helper.
    return !ProcessScanner::processes(layout_.prefix()).empty();
}

ProcessRunner::Result GameSession::runWine(const LaunchPlan& plan, const std::vector<std::string>& arguments,
                                           const RunOptions& options, std::stop_token stop) const {
    // The locale is chosen anew for each call from its arguments; the plan's own environment stays
    // unchanged.
    return runner_.run(plan.engine.wine(), arguments, forArguments(plan.environment, arguments), options, stop);
}

ProcessRunner::Result GameSession::wine(const std::vector<std::string>& arguments,
                                        std::optional<std::chrono::seconds> timeout, bool check,
                                        std::stop_token stop) const {
    // Builds a full plan on each call, so the command sees the components, login and drives as
    // they are now, and fails with plan()'s errors if one is missing.
    LaunchPlan current = plan();
    RunOptions options{
        .workingDirectory = workingDirectory(), .logFile = layout_.logs() / "wine-setup.log", .check = check};
    if (timeout)
        options.timeout = *timeout;
    return runWine(current, arguments, options, stop);
}

// The result is dropped, and unlike wine() no check is asked for: the callers do not learn how
// wineserver ended.
void GameSession::runWineserver(const std::string& argument, std::chrono::seconds timeout, std::stop_token stop) const {
    LaunchPlan current = plan();
    runner_.run(current.engine.wineserver(), {argument}, current.environment, {.timeout = timeout}, stop);
}

void GameSession::waitForIdle(std::chrono::seconds timeout, std::stop_token stop) const {
    // "-w" waits until the prefix's wineserver has ended, which it does after its last Windows
    // program is gone.
    runWineserver("-w", timeout, stop);
}

void GameSession::killAll(std::stop_token stop) const {
    runWineserver("-k", 30s, stop);
}

void GameSession::ensureDirectories() const {
    for (const fs::path& folder : {layout_.root(), layout_.home(), layout_.home() / "Documents", layout_.logs(),
                                   layout_.cache(), layout_.shaderCache(), layout_.tmp(), layout_.downloads()})
        Files::createDirectories(folder);
}

void GameSession::ensurePrefix(std::stop_token stop) const {
    // Has to be first: the remains of a cut-off removal could otherwise pass for an existing
    // prefix below.
    if (GameUninstall::finishRemoval(layout_))
        log_("Rest eines entfernten Containers gelöscht.");
    ensureDirectories();
    // The system32 folder marks a created prefix. If creation broke off before it appeared,
    // wineboot runs again.
    if (!Files::exists(layout_.driveC() / "windows/system32")) {
        log_("Lege Wine-Prefix an …");
        wine({"wineboot", "--init"}, 600s, true, stop);
        // wineboot can return while Wine is still at work in the background. wineserver writes the
        // registry to disk by the time it ends, so the next steps wait for that.
        waitForIdle(300s, stop);
    } else if (!Files::existsOrIsLink(layout_.prefix() / "dosdevices/c:")) {
        // A prefix whose links an older, cut-off removal took: Wine makes
        // these two only when it creates "dosdevices".
        log_("Stelle die Laufwerke C: und Z: des Wine-Prefix wieder her …");
        Files::createDirectories(layout_.prefix() / "dosdevices");
        // A relative target, so the link stays right when the container's path changes. An
        // existing Z: is kept as it is below.
        Files::createSymlink("../drive_c", layout_.prefix() / "dosdevices/c:");
        if (!Files::existsOrIsLink(layout_.prefix() / "dosdevices/z:"))
            Files::createSymlink("/", layout_.prefix() / "dosdevices/z:");
    }
    if (recipe_.prefix.windowsFonts.value_or(false))
        WindowsFonts::link(layout_, WindowsFonts::systemFonts());
    GameLibraries::linkDrives(layout_, GameLibraries::load(dataRoot_));
    // The plan is built after the drives are linked, and the import is unconditional here, unlike
    // in prepareLaunch.
    applyRegistry(plan(), stop);
}

std::string GameSession::registryText(const LaunchPlan& plan) const {
    // The version block belongs to the text that is hashed, so a recipe with another Windows
    // version is imported again.
    return plan.registryFile() + windowsVersionBlock(recipe_.prefix.windowsVersion);
}

// Kept inside the prefix, so that a new prefix is always imported into.
fs::path GameSession::importedRegistry() const {
    return layout_.prefix() / "klt-registry.sha256";
}

bool GameSession::isRegistryImported(const LaunchPlan& plan) const {
    // Without a hash file nothing matches, which leads to an import.
    return Files::readText(importedRegistry()) == Hashing::sha256(std::string_view(registryText(plan)));
}

void GameSession::applyRegistry(const LaunchPlan& plan, std::stop_token stop) const {
    // Built once, so the imported file and the stored hash come from the same text.
    const std::string text = registryText(plan);
    Files::createDirectories(layout_.tmp());
    fs::path file = layout_.tmp() / "klt-settings.reg";
    AtomicFile::write(file, text);
    // "/S" keeps regedit from asking for confirmation. As check is set, a failed import throws
    // here and the hash below is not written, so it never vouches for an import that failed.
    runWine(plan, {"regedit", "/S", zDrivePath(file)},
            {.workingDirectory = workingDirectory(),
             .logFile = layout_.logs() / "wine-setup.log",
             .timeout = 120s,
             .check = true},
            stop);
    try {
        AtomicFile::write(importedRegistry(), Hashing::sha256(std::string_view(text)));
    } catch (const Error&) {
        // The next launch imports once more.
    }
}

std::vector<fs::path> GameSession::writableRoots() const {
    // The container and the root of each known library, whether attached or not. File actions are
    // limited to these, and windowsProgram starts from the same list.
    std::vector<fs::path> roots{layout_.root()};
    for (const ExternalLibrary& library : GameLibraries::load(dataRoot_))
        roots.push_back(library.root());
    return roots;
}

std::optional<std::string> GameSession::applyFileAction(const Action& action, const LaunchPlan& plan) const {
    FileActions::Outcome outcome = FileActions(plan.variables, writableRoots()).apply(action);
    // The returned text is the reason for a skip; no value means the action was not skipped.
    if (const auto* skipped = std::get_if<FileActions::Skipped>(&outcome))
        return skipped->reason;
    return std::nullopt;
}

// The Steam installer of a Steam game's recipe is not run again once the
// prefix reaches a Steam client, which the shared installation provides.
bool GameSession::hasSharedSteamFor(const Action& action, const LaunchPlan& plan) const {
    const auto* run = std::get_if<Action::Run>(&action.kind);
    // Compares the recipe's text before its variables are filled in, so the file name must stand
    // at the end of it literally, in any letter case.
    if (recipe_.store.kind != StoreKind::steam || !run || !lowercased(run->exe).ends_with("steamsetup.exe"))
        return false;
    try {
        return Files::exists(plan.variables.resolve("${steam}/steam.exe"));
    } catch (const Variables::UnresolvedError&) {
        // A "${steam}" that cannot be resolved means no client is known to this prefix, so the
        // installer has to run.
        return false;
    }
}

void GameSession::setup(const StoreAdapter& store, std::stop_token stop) {
    ensurePrefix(stop);
    useSharedSteam(plan(), stop);
    Journal journal = Journal::load(layout_.journal());
    // Planned again after the shared installation has been taken in, because hasSharedSteamFor
    // looks for the client through this plan's variables.
    LaunchPlan current = plan();
    const std::string count = std::to_string(recipe_.setup.size());
    for (size_t index = 0; index < recipe_.setup.size(); ++index) {
        const Action& action = recipe_.setup[index];
        // The key comes from the recipe's ID and the action, not from its position, which is why
        // the index appears in the log text alone.
        std::string key = Journal::key(recipe_.id, "setup", action);
        std::string step = "  [" + std::to_string(index + 1) + "/" + count + "] " + action.opName();
        bool installsGame = std::holds_alternative<Action::StoreInstallGame>(action.kind);
        // Installing the game is handed to the store adapter on each setup even if the journal has
        // it; other finished steps are passed over.
        if (journal.isDone(key) && !installsGame) {
            log_(step + " – bereits erledigt");
            continue;
        }
        if (hasSharedSteamFor(action, current)) {
            log_(step + " – Steam ist schon installiert (gemeinsames Steam), übersprungen");
        } else {
            log_(step + " …");
            if (installsGame) {
                store.installGame(*this, current, stop);
            } else if (FileActions::handles(action)) {
                if (std::optional<std::string> reason = applyFileAction(action, current))
                    log_("      übersprungen: " + *reason);
            } else {
                perform(action, current, stop);
            }
        }
        // Reached by skipped steps too, so they count as done next time. A step that throws is not
        // marked, and because the journal is saved after each step, the next setup resumes at
        // exactly that one.
        journal.markDone(key);
        journal.save(layout_.journal());
    }
}

void GameSession::useSharedSteam(const LaunchPlan& plan, std::stop_token stop) const {
    if (recipe_.store.kind != StoreKind::steam)
        return;
    bool ubisoft = StoreKind::needsUbisoftConnect(recipe_);
    // The installations are shared, so other prefixes must let go of them before this one takes
    // them over.
    SharedSteam::releaseOtherPrefixes(dataRoot_, layout_, plan, ubisoft, log_, stop);
    // A client already running in this prefix is left out of the adoption below: if steam.exe is
    // found and upc.exe is not, adopt gets steam = false and, if the recipe needs it, ubisoft =
    // true.
    bool steamRuns = !ProcessScanner::find("steam.exe", layout_.prefix()).empty();
    bool ubisoftRuns = ubisoft && !ProcessScanner::find("upc.exe", layout_.prefix()).empty();
    SharedSteam::adopt(dataRoot_, layout_, options_.windowsUser,
                       {.steam = !steamRuns, .ubisoft = ubisoft && !ubisoftRuns}, log_);
}

// The program of a run action as Wine gets it: a host path becomes a path on
// drive Z:. Wine's own programs (a bare name) are taken as they are; any
// other program must lie in the container, the external library or the
// shared store installations, links followed.
std::string GameSession::windowsProgram(const std::string& program) const {
    if (program.find_first_of("/\\") == std::string::npos)
        return program;
    fs::path host;
    std::string rest = program;
    if (program.size() >= 3 && std::isalpha(static_cast<unsigned char>(program[0])) && program[1] == ':' &&
        (program[2] == '\\' || program[2] == '/')) {
        // "D:\Games\a.exe" splits into the drive 'd' and "Games\a.exe". C: and Z: have fixed
        // places, other letters are looked up among the libraries.
        rest = program.substr(3);
        char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(program[0])));
        if (drive == 'c')
            host = layout_.driveC();
        else if (drive == 'z')
            host = "/";
        // A letter that belongs to no library leaves the host path empty, and an empty path is
        // refused below.
        for (const ExternalLibrary& library : GameLibraries::load(dataRoot_))
            if (host.empty() && lowercased(library.drive) == std::string(1, drive))
                host = library.root();
    } else if (program.front() == '/') {
        // The rest keeps its leading slash; joining an absolute path to "/" gives that path
        // unchanged.
        host = "/";
    } else {
        // A relative path with a folder in it is taken from the root of drive C:.
        host = layout_.driveC();
    }
    std::replace(rest.begin(), rest.end(), '\\', '/');
    std::vector<fs::path> roots = writableRoots();
    roots.push_back(dataRoot_.url() / "Stores");
    // Program and roots are both resolved before they are compared, so a link inside the container
    // that points elsewhere does not count as inside.
    fs::path location = host.empty() ? fs::path() : PathResolution::resolved(host / rest);
    bool inside = std::any_of(roots.begin(), roots.end(), [&](const fs::path& root) {
        return !location.empty() && PathResolution::isWithin(location, PathResolution::resolved(root));
    });
    if (!inside)
        throw SessionError("Programm „" + program + "“ liegt außerhalb des Containers und der Bibliothek");
    // Only a host path is rewritten. A Windows path goes to Wine as the recipe gave it; the host
    // path above served just for the check.
    return program.front() == '/' ? zDrivePath(program) : program;
}

void GameSession::perform(const Action& action, const LaunchPlan& plan, std::stop_token stop) const {
    const Variables& variables = plan.variables;
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, Action::Download>) {
                // The ID becomes the file's name in the downloads folder, so it must not contain a
                // path.
                SafeName::requireComponent(kind.id, "Download-ID");
                Files::createDirectories(layout_.downloads());
                Downloader::fetch(variables.resolve(kind.url), layout_.downloads() / kind.id, kind.sha256, log_, stop);
            } else if constexpr (std::is_same_v<Kind, Action::Run>) {
                // The program is checked after its variables are filled in, so a path that comes
                // from a variable passes the same test as a literal one.
                std::vector<std::string> arguments{windowsProgram(variables.resolve(kind.exe))};
                for (const std::string& argument : kind.args)
                    arguments.push_back(variables.resolve(argument));
                refuseHostStart(arguments.front(), arguments);
                wine(arguments, std::chrono::seconds(kind.timeoutSeconds.value_or(600)), true, stop);
                // An installer may end while programs it started still work; the next step should
                // find their files complete. 600 s is the limit for the program itself if the
                // recipe sets none, 120 s for what it leaves behind.
                waitForIdle(120s, stop);
            } else if constexpr (std::is_same_v<Kind, Action::WaitForFile>) {
                fs::path path = variables.resolve(kind.path);
                if (!pollUntil([&] { return Files::exists(path); }, std::chrono::seconds(kind.timeoutSeconds), 1s,
                               stop))
                    throw SessionError("Datei erschien nicht: " + path.string());
            } else if constexpr (std::is_same_v<Kind, Action::WaitForProcessExit>) {
                // Looks in this prefix alone. A process that never started counts as ended, so the
                // wait is over at the first test.
                auto ended = [&] { return ProcessScanner::find(kind.name, layout_.prefix()).empty(); };
                if (!pollUntil(ended, std::chrono::seconds(kind.timeoutSeconds), 2s, stop))
                    throw SessionError(kind.name + " läuft noch");
            } else if constexpr (std::is_same_v<Kind, Action::Registry>) {
                // A copy of the plan with the action's entries in place of its own. The stored
                // hash is then that of this shorter text, so the next launch normally finds a
                // difference and imports the full plan again.
                LaunchPlan entries = plan;
                entries.registry = kind.entries;
                applyRegistry(entries, stop);
            } else {
                // Reached by kinds that the callers route elsewhere, such as file actions and the
                // game's installation, if one is passed in directly.
                throw SessionError("Aktion " + action.opName() + " wird hier nicht unterstützt");
            }
        },
        action.kind);
}

LaunchPlan GameSession::prepareLaunch(std::stop_token stop) const {
    // Done before the plan that is returned is built, so that plan is based on the adopted
    // installation.
    useSharedSteam(plan(), stop);
    LaunchPlan result = plan();
    GameHost::prepare(recipe_, layout_);
    if (recipe_.prefix.windowsFonts.value_or(false))
        WindowsFonts::link(layout_, WindowsFonts::systemFonts());
    GameLibraries::linkDrives(layout_, GameLibraries::load(dataRoot_));
    // An unchanged text is not imported again: that would start Wine once more before every launch.
    if (!isRunning() && !isRegistryImported(result))
        applyRegistry(result, stop);
    for (const Action& action : result.prelaunchActions) {
        if (!FileActions::handles(action)) {
            perform(action, result, stop);
        } else if (std::optional<std::string> reason = applyFileAction(action, result)) {
            // Reached for skipped actions only: one that was carried out returns no reason and
            // stays silent.
            log_("  " + action.opName() + ": " + *reason);
        }
    }
    return result;
}

bool GameSession::isStoreRunning() const {
    // A store kind without a launcher process is never running.
    std::optional<std::string> launcher = Stores::launcherProcess(recipe_.store.kind);
    return launcher && !ProcessScanner::find(*launcher, layout_.prefix()).empty();
}

void GameSession::spawnStore(const LaunchPlan& plan, const std::vector<std::string>& arguments,
                             const fs::path& logFile) const {
    // Asked before the spawn, since afterwards the new launcher itself could be found.
    bool wasRunning = isStoreRunning();
    runner_.spawn(plan.engine.wine(), arguments, forArguments(plan.environment, arguments), plan.workingDirectory,
                  logFile);
    // A store that already ran keeps the environment it was first started with, so its fingerprint
    // must not be replaced by this plan's. A direct launch has no store to compare.
    if (recipe_.launch.via == "direct" || wasRunning)
        return;
    try {
        AtomicFile::write(layout_.root() / "store-env.sha256", fingerprint(plan));
    } catch (const Error&) {
        // Only a later restart decision depends on it.
    }
}

std::string GameSession::fingerprint(const std::map<std::string, std::string>& environment) {
    std::string text;
    // The map is sorted by name, so equal environments give equal text: A=1 and B=2 become "A=1",
    // a line break and "B=2", with no break at the end.
    for (const auto& [name, value] : environment) {
        if (!text.empty())
            text += '\n';
        text += name + "=" + value;
    }
    return Hashing::sha256(std::string_view(text));
}

std::string GameSession::fingerprint(const LaunchPlan& plan) {
    std::string text;
    for (const auto& [name, value] : plan.environment)
        text += name + "=" + value + "\n";
    // Also covers the registry, after an empty line. Every variable ends in a line break here, so
    // this hash differs from the other overload's even for the same environment, and the two
    // cannot be compared with each other.
    return Hashing::sha256(std::string_view(text + "\n" + plan.registryFile()));
}

void GameSession::restartStoreIfEnvironmentChanged(const LaunchPlan& plan, std::stop_token stop) const {
    // With the game already running nothing is stopped, as ending the store could take the game
    // down with it.
    if (recipe_.launch.via == "direct" || !isStoreRunning() ||
        !ProcessScanner::find(plan.gameProcess, layout_.prefix()).empty())
        return;
    // No stored fingerprint counts as a difference, so a store started without leaving one is
    // stopped too.
    if (Files::readText(layout_.root() / "store-env.sha256") == fingerprint(plan))
        return;
    log_(Stores::displayName(recipe_.store.kind) + " läuft mit anderen Einstellungen – starte es neu …");
    // This only stops the store. The next spawnStore finds it gone, starts it and stores the new
    // fingerprint.
    if (recipe_.store.kind == StoreKind::steam)
        SharedSteam::stopSteam(layout_, plan, stop);
    else
        killAll(stop);
    // The preparation left the registry alone while the store ran.
    applyRegistry(plan, stop);
}

std::optional<fs::path> GameSession::dialogHelper() {
    // The environment is read here and passed on, so that findDialogHelper works from its two
    // arguments and the file system alone.
    const char* variable = std::getenv("KLT_DIALOGS_EXE");
    return findDialogHelper(variable ? std::optional<std::string>(variable) : std::nullopt, Folders::programFolder());
}

std::optional<fs::path> GameSession::findDialogHelper(const std::optional<std::string>& variable,
                                                      const std::optional<fs::path>& programFolder) {
    // In order of precedence: the variable, the Resources folder next to the program's folder,
    // then the program's folder itself. A path that does not exist is passed over, so a wrong
    // variable falls back to the other two.
    std::vector<fs::path> candidates;
    if (variable && !variable->empty())
        candidates.push_back(*variable);
    if (programFolder) {
        candidates.push_back(PathResolution::standardized(*programFolder / "../Resources/klt-dialogs.exe"));
        candidates.push_back(*programFolder / "klt-dialogs.exe");
    }
    for (const fs::path& candidate : candidates)
        if (Files::exists(candidate))
            return candidate;
    return std::nullopt;
}

void GameSession::spawnDialogHelper(const LaunchPlan& plan, const fs::path& logFile) const {
    const std::optional<std::vector<std::string>>& titles = recipe_.launch.dismissDialogs;
    // The helper starts only for recipes that list dialog titles.
    if (!titles || titles->empty())
        return;
    std::optional<fs::path> helper = dialogHelper();
    if (!helper) {
        log_("⚠︎ klt-dialogs.exe fehlt – Dialoge werden nicht automatisch geschlossen");
        return;
    }
    // The helper is a host file, so Wine gets it as a path on drive Z:. The titles follow the
    // options as separate arguments, one for each dialog.
    std::vector<std::string> arguments{zDrivePath(*helper), "--process", plan.gameProcess, "--timeout", "300"};
    arguments.insert(arguments.end(), titles->begin(), titles->end());
    try {
        runner_.spawn(plan.engine.wine(), arguments, forArguments(plan.environment, arguments), plan.workingDirectory,
                      logFile);
    } catch (const std::exception& error) {
        // Logged and not passed on: the game can start without the helper, its dialogs then stay
        // open for the player.
        log_(std::string("⚠︎ klt-dialogs.exe ließ sich nicht starten: ") + error.what());
    }
}

void GameSession::prepareExternalInstall(const ExternalLibrary& library, const LaunchPlan& plan,
                                         std::stop_token stop) const {
    if (!library.isAvailable())
        throw SessionError("„" + library.name + "“ ist nicht angesteckt");
    GameLibraries::linkDrives(layout_, {library});
    // Both values go into paths and the manifest below, so they are checked before the first use.
    SteamAdapter::requireValidIdentity(recipe_.store.appId, recipe_.store.installFolder);
    // Steam may have written the folder and the manifest in another letter case.
    fs::path steamApps = CaseInsensitivePath::resolve(library.root(), "SteamLibrary/steamapps");
    fs::path manifest = CaseInsensitivePath::resolve(steamApps, SteamAdapter::manifestName(recipe_.store.appId));
    fs::path steamRoot = SharedSteam::root(dataRoot_) / "Program Files";
    // With the library registered and a manifest in place there is nothing to change, so a running
    // Steam need not be stopped.
    if (SteamLibraryFolders::isRegistered(library, steamRoot) && Files::existsOrIsLink(manifest))
        return;
    if (!ProcessScanner::find("steam.exe", layout_.prefix()).empty()) {
        log_("      Steam wird für den neuen Speicherort neu gestartet …");
        // Stopped before the library list is changed, as a running client would not pick up the
        // new entry by itself.
        SharedSteam::stopSteam(layout_, plan, stop);
    }
    SteamLibraryFolders::ensureRegistered(library, steamRoot);
    Files::createDirectories(steamApps);
    // An existing manifest is kept, since it may describe files that are already there. Otherwise
    // the stub enters the game in this library.
    if (!Files::existsOrIsLink(manifest))
        AtomicFile::write(manifest, SteamLibraryFolders::stubManifest(recipe_.store.appId, recipe_.title,
                                                                      recipe_.store.installFolder));
    log_("      Speicherort: " + library.name + " (" + library.windowsSteamLibrary() + ")");
}

}  // namespace klt
