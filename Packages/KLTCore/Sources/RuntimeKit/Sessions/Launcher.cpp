/*
 * Carries one game session from the memory check to the clean-up on the calling thread. run()
 * takes the steps in order, and each hands on what the next one needs: the plan, the session
 * folder, the record of Battle.net sends and the game's process id. Waiting is done by polling,
 * with a short sleep between rounds and a look at the stop request. Contact with the session,
 * processes and clock goes through the Services functions, so these can be replaced as a set. An
 * exception from a step leaves run() at once, and the later steps do not happen.
 */
#include "RuntimeKit/Sessions/Launcher.h"

#include "KLTFoundation/Text.h"
#include "Platform/AtomicFile.h"
#include "Platform/Cancellation.h"
#include "Platform/Files.h"
#include "RuntimeKit/Stores/BattleNet.h"
#include "RuntimeKit/Stores/SharedSteam.h"
#include "RuntimeKit/Stores/StoreAdapter.h"
#include "RuntimeKit/Stores/Stores.h"

#include <algorithm>
#include <set>

namespace klt {

namespace fs = std::filesystem;

namespace {

// Spans are in seconds. This one separates the looks for a game that has not started yet; the
// shorter one below serves a running game and the wait for its comeback.
constexpr Date::Span waitRound{2};
constexpr Date::Span watchRound{1};
constexpr Date::Span battleNetResendAfter{30};
// Counts all sends, the first included, so at most two repeats follow.
constexpr int battleNetMaxSends = 3;
constexpr int maxComebacks = 20;
constexpr int64_t defaultShutdownGrace = 15;
// Upper limit for games without Ubisoft Connect. It lies below the default, so for them the
// default of 15 s ends up as 3 s.
constexpr int64_t cappedShutdownGrace = 3;
constexpr std::chrono::seconds defaultComebackGrace{5};
constexpr std::chrono::seconds idleWait{3};
constexpr double gameNeedsGB = 20;
// Keeps the conversion to nanoseconds in range: 3e9 s are 3e18 ns, and a signed 64-bit count ends
// near 9.2e18.
constexpr Date::Span longestSleep{3e9};  // about 95 years
constexpr std::chrono::seconds battleNetReadyFallback{15};

}  // namespace

// Launch commands sent to Battle.net in this run.
struct Launcher::BattleNetSends {
    Date readySince{};  // Battle.net's logs from here on tell its readiness
    int count = 0;
    // Absent until the first send, which lets that one go out without waiting for the resend
    // interval.
    std::optional<Date> last{};
};

// The switch has no default, so a compiler can warn when a new state is missing here. The empty
// text after it is reached only by a value outside the enumeration.
std::string_view Launcher::rawValue(State state) {
    switch (state) {
    case State::preparing:
        return "preparing";
    case State::startingStore:
        return "startingStore";
    case State::waitingForGame:
        return "waitingForGame";
    case State::gameRunning:
        return "gameRunning";
    case State::waitingForRelaunch:
        return "waitingForRelaunch";
    case State::shuttingDown:
        return "shuttingDown";
    case State::finished:
        return "finished";
    }
    return {};
}

// The functions keep a reference to the session, so it must outlive them and stay at its address.
// Only the process scan works on a copy of the prefix path.
Launcher::Services Launcher::standardServices(const GameSession& session) {
    Services s;
    s.memoryCheck = [] { return SystemCheck::run(gameNeedsGB); };
    s.prepareLaunch = [&session](std::stop_token stop) { return session.prepareLaunch(stop); };
    s.restartStoreIfEnvironmentChanged = [&session](const LaunchPlan& plan, std::stop_token stop) {
        session.restartStoreIfEnvironmentChanged(plan, stop);
    };
    s.isStoreRunning = [&session] { return session.isStoreRunning(); };
    s.spawnStore = [&session](const LaunchPlan& plan, const std::vector<std::string>& command, const fs::path& log) {
        session.spawnStore(plan, command, log);
    };
    s.spawnDialogHelper = [&session](const LaunchPlan& plan, const fs::path& log) {
        session.spawnDialogHelper(plan, log);
    };
    s.waitForIdle = [&session](std::chrono::seconds timeout, std::stop_token stop) {
        session.waitForIdle(timeout, stop);
    };
    s.killAll = [&session](std::stop_token stop) { session.killAll(stop); };
    s.stopSteam = [&session](const LaunchPlan& plan, std::stop_token stop) {
        SharedSteam::stopSteam(session.layout(), plan, stop);
    };
    s.isBattleNetReady = [&session](Date since) {
        return BattleNetAdapter::isReadyToLaunch(session.recipe(), session.layout(), session.options().windowsUser,
                                                 since, battleNetReadyFallback);
    };
    s.processes = [prefix = session.layout().prefix()] { return ProcessScanner::processes(prefix); };
    s.isAlive = ProcessScanner::isAlive;
    s.now = Date::now;
    s.sleep = [](Date::Span span, const std::stop_token& stop) {
        // A recipe's cloud-save wait may be any number; the steady clock counts nanoseconds.
        sleepFor(std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::min(span, longestSleep)), stop);
    };
    return s;
}

// The functions are bound to the member and not to the parameter, which has been moved from by
// then. Members are initialised in the order of their declaration, so session_ has to be declared
// before services_.
Launcher::Launcher(GameSession session) : session_(std::move(session)), services_(standardServices(session_)) {}

// Takes the services as they come; they are not tied to the given session here.
Launcher::Launcher(GameSession session, Services services)
    : session_(std::move(session)), services_(std::move(services)) {}

fs::path Launcher::run(std::stop_token stop) {
    report(State::preparing);
    checkMemory();
    LaunchPlan plan = services_.prepareLaunch(stop);
    // Has to exist before the store starts, because the store's output goes to wine.log inside it.
    fs::path folder = createSessionFolder(plan);

    report(State::startingStore);
    // Comes before startStore(), which asks whether the store is running and must see the state
    // after a possible restart.
    services_.restartStoreIfEnvironmentChanged(plan, stop);
    fs::path wineLog = folder / "wine.log";
    BattleNetSends sends = startStore(plan, wineLog);

    report(State::waitingForGame);
    // No process id means that a stop was requested while waiting. The run then skips the watching
    // but still goes through the shutdown below.
    if (std::optional<pid_t> game = waitForGame(plan, wineLog, sends, stop)) {
        watch(plan, folder, *game, stop);
        log(plan.gameProcess + " beendet.");
    }

    report(State::shuttingDown);
    // With keepStoreRunning_ set, the whole clean-up is skipped, including the wait for cloud
    // saves; the run still reports finished.
    if (!keepStoreRunning_)
        shutdown(plan, stop);
    report(State::finished);
    return folder;
}

void Launcher::report(State state) const {
    onState_(state);
}

void Launcher::log(const std::string& line) const {
    session_.log()(line);
}

// Scans afresh on each call and compares names without regard to case, as Windows does. Processes
// without a Windows executable name are passed over.
std::vector<ProcessScanner::Info> Launcher::find(const std::string& exeName) const {
    std::vector<ProcessScanner::Info> found;
    for (ProcessScanner::Info& info : services_.processes()) {
        std::optional<std::string> exe = info.windowsExe();
        if (exe && Text::equalsIgnoringCase(*exe, exeName))
            found.push_back(std::move(info));
    }
    return found;
}

// Only informs: low memory gives warnings in the log and does not hold back the launch.
void Launcher::checkMemory() const {
    SystemCheck::Report report = services_.memoryCheck();
    log("Speicher: " + Text::fixed(report.memory.physicalGB, 0) + " GB, Swap " +
        Text::fixed(report.memory.swapUsedGB, 1) + "/" + Text::fixed(report.memory.swapTotalGB, 1) + " GB belegt");
    for (const std::string& warning : report.warnings)
        log("⚠︎ " + warning);
}

// Turns "yyyy-MM-ddTHH:mm:ssZ" into "session-yyyy-MM-ddTHH-mm-ssZ". sessionFolderStart() reads
// this form back, so the two must change together.
std::string Launcher::sessionFolderName(Date start) {
    std::string time = start.iso8601();
    std::replace(time.begin(), time.end(), ':', '-');
    return "session-" + time;
}

// The reverse of sessionFolderName(). A name of any other form gives nothing, so other folders
// among the logs are not taken for sessions.
std::optional<Date> Launcher::sessionFolderStart(std::string_view name) {
    constexpr std::string_view prefix = "session-";
    if (!name.starts_with(prefix))
        return std::nullopt;
    std::string time(name.substr(prefix.size()));
    // A second folder of the same second carries "-2", "-3", … after the time.
    if (size_t dash = time.find('-', 20); dash == 20) {
        // The time fills the positions 0 to 19, so a suffix has its dash at 20 and its digits from
        // 21 on. "-2" passes; an empty number, a leading zero as in "-02" and anything but digits
        // are refused.
        std::string_view number = std::string_view(time).substr(21);
        if (number.empty() || number.front() == '0' || number.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        time.resize(20);
    }
    // Only the two time separators were replaced: "yyyy-MM-ddTHH-mm-ssZ".
    if (time.size() != 20 || time[10] != 'T' || time[13] != '-' || time[16] != '-')
        return std::nullopt;
    // Only the positions 13 and 16 turn back into colons; the dashes of the date at 4 and 7 belong
    // there.
    time[13] = ':';
    time[16] = ':';
    return Date::parseISO8601(time);
}

fs::path Launcher::createSessionFolder(const LaunchPlan& plan) const {
    const fs::path logs = session_.layout().logs();
    const std::string name = sessionFolderName(services_.now());
    Files::createDirectories(logs);
    // Two launches in one second get folders of their own.
    fs::path folder = logs / name;
    // Making the folder is itself the test whether the name is free, so there is no gap between a
    // check and the creation. The names tried are the plain one, then "-2", "-3" and so on.
    for (int suffix = 2; !Files::createDirectory(folder); ++suffix)
        folder = logs / (name + "-" + std::to_string(suffix));
    // Written before the store starts. A plan that cannot be put into a script throws here, while
    // nothing of this launch is running yet.
    AtomicFile::write(folder / "launch.sh", plan.shellScript());
    log("Starte " + session_.recipe().title + " – Profil " + plan.graphicsProfile.id + ", Anzeige " +
        plan.displayPreset.id + " (" + plan.variables["display.width"].value_or("?") + "×" +
        plan.variables["display.height"].value_or("?") + ")");
    return folder;
}

// A Battle.net that is not running yet is only opened here; waitForGame() sends the launch command
// once the client is ready. In all other cases the plan's command goes out now and counts as the
// first send.
Launcher::BattleNetSends Launcher::startStore(const LaunchPlan& plan, const fs::path& wineLog) const {
    const Recipe& recipe = session_.recipe();
    bool openBattleNetFirst = recipe.store.kind == StoreKind::battlenet && !services_.isStoreRunning();
    // Taken before the spawn and set two seconds back, so that log entries from the very start of
    // the client still count.
    BattleNetSends sends{.readySince = services_.now() - Date::Span(2)};
    services_.spawnStore(plan, openBattleNetFirst ? Stores::openCommand(recipe) : plan.storeCommand, wineLog);
    if (!openBattleNetFirst) {
        sends.count = 1;
        sends.last = services_.now();
    }
    return sends;
}

// Returns nothing only for a stop request; a game that does not appear within the time limit and a
// store that ends too early are thrown as LaunchError.
std::optional<pid_t> Launcher::waitForGame(const LaunchPlan& plan, const fs::path& wineLog, BattleNetSends& sends,
                                           const std::stop_token& stop) const {
    const Recipe& recipe = session_.recipe();
    Date deadline = services_.now() + gameStartTimeout_;
    for (bool firstRound = true;; firstRound = false) {
        if (stopRequested())
            return std::nullopt;
        if (services_.now() > deadline)
            throw LaunchError(plan.gameProcess + " wurde nicht gestartet (Zeitlimit)");
        if (std::vector<ProcessScanner::Info> game = find(plan.gameProcess); !game.empty())
            return game.front().pid;
        // The readiness test stands last, so it runs only when a send is due. After an opening
        // start the first command goes out as soon as Battle.net is ready, and repeats need more
        // than 30 s since the last one. If the client was already running, one send is counted,
        // which leaves two.
        if (recipe.store.kind == StoreKind::battlenet && sends.count < battleNetMaxSends &&
            (!sends.last || services_.now() - *sends.last > battleNetResendAfter) &&
            services_.isBattleNetReady(sends.readySince)) {
            log(sends.count == 0 ? "Battle.net ist bereit – starte " + recipe.title + " …"
                                 : plan.gameProcess + " noch nicht gestartet – Startbefehl erneut an Battle.net …");
            services_.spawnStore(plan, plan.storeCommand, wineLog);
            sends.last = services_.now();
            ++sends.count;
        }
        // Right after the spawn the store may still be the engine's wrapper script, a system
        // program that no scan counts; an idle prefix then looks empty for a moment.
        if (!firstRound && services_.processes().empty())
            throw LaunchError(recipe.launch.via == "direct"
                                  ? plan.gameProcess + " wurde gleich nach dem Start beendet (siehe wine.log)"
                                  : "Store wurde beendet, bevor das Spiel startete");
        services_.sleep(waitRound, stop);
    }
}

// Follows the game through its restarts. It returns when a stop is requested, when no new process
// appears in time, or when the game restarts too often; run() then moves on to the shutdown.
void Launcher::watch(const LaunchPlan& plan, const fs::path& folder, pid_t pid, const std::stop_token& stop) const {
    fs::path csv = folder / "metrics.csv";
    std::set<std::string> timedOut;  // said once per session, not once per comeback
    log(plan.gameProcess + " läuft (PID " + std::to_string(pid) + "). Messwerte: " + csv.string());
    services_.spawnDialogHelper(plan, folder / "wine.log");
    report(State::gameRunning);
    // The first monitor starts the CSV afresh and later ones append, so one file covers the whole
    // session across restarts.
    bool append = false;
    for (int comebacks = 0;;) {
        // A monitor belongs to one process id, so each restart gets a new one. The set of reported
        // patterns lives outside the loop and outlasts them all.
        SessionMonitor monitor(pid, session_.recipe().measurement, plan.variables, csv, append);
        monitor.setOnTimeOut([&](const std::string& pattern) {
            if (timedOut.insert(pattern).second)
                log("⚠︎ Muster „" + pattern +
                    "“ brauchte für eine Zeile des Logs zu lange – solche Zeilen zählen "
                    "nicht als Treffer");
        });
        if (!watchProcess(pid, monitor, stop))
            return;
        std::optional<pid_t> next = awaitComeback(plan, pid, stop);
        if (!next)
            return;
        // Tested before counting: twenty restarts are watched, and the process of the 21st is
        // found but no longer followed.
        if (comebacks == maxComebacks) {
            log("⚠︎ " + plan.gameProcess + " wurde über 20-mal neu gestartet – Startschleife, breche ab");
            return;
        }
        ++comebacks;
        // From here on the new process is the one whose end is awaited, and the one
        // awaitComeback() must not mistake for the next start.
        pid = *next;
        log(plan.gameProcess + " neu gestartet (PID " + std::to_string(pid) + ", Neustart " +
            std::to_string(comebacks) + ")");
        report(State::gameRunning);
        append = true;
    }
}

// Returns true when the process has ended and false when a stop was requested, which tells watch()
// whether waiting for a comeback makes sense.
bool Launcher::watchProcess(pid_t pid, SessionMonitor& monitor, const std::stop_token& stop) const {
    // Lies so far back that the first sample is due in the first round.
    Date lastSample = Date::distantPast();
    for (;;) {
        if (stopRequested())
            return false;
        if (!services_.isAlive(pid))
            return true;
        if (services_.now() - lastSample >= sampleInterval_) {
            // A process that just exited gives no sample; the next round tells.
            std::optional<SessionMonitor::Sample> sample =
                monitor.sample([&] { return stopRequested() || stop.stop_requested(); });
            // The time moves on only after a successful sample, so a failed one is tried again in
            // the next round and not after a full interval. It is read after sampling, so the
            // interval counts from the sample's end.
            if (sample) {
                lastSample = services_.now();
                onSample_(*sample);
                for (const std::string& warning : monitor.warnings(*sample))
                    log("⚠︎ Minute " + std::to_string(sample->minute) + ": " + warning);
            }
            // A long sample may have outlasted a stop request.
            if (stopRequested())
                return false;
        }
        services_.sleep(watchRound, stop);
    }
}

// Recognises a restart by a process of the same name with another id; the old one may still show
// up in the scan and is ignored.
std::optional<pid_t> Launcher::awaitComeback(const LaunchPlan& plan, pid_t exited, const std::stop_token& stop) const {
    std::chrono::seconds grace = comebackGrace();
    log(plan.gameProcess + " (PID " + std::to_string(exited) + ") beendet – warte bis zu " +
        std::to_string(grace.count()) + " s auf Neustart …");
    report(State::waitingForRelaunch);
    Date end = services_.now() + grace;
    for (;;) {
        // A grace of zero ends here before any scan. Since each round sleeps first and then scans,
        // a grace of 5 s gives about five looks, the last one near its end.
        if (!(services_.now() < end) || stopRequested())
            return std::nullopt;
        services_.sleep(watchRound, stop);
        for (const ProcessScanner::Info& info : find(plan.gameProcess))
            if (info.pid != exited)
                return info.pid;
    }
}

// The recipe's own value comes first, even a zero. Otherwise games with Ubisoft Connect get the
// configurable relaunchGrace_ and all others 5 s.
std::chrono::seconds Launcher::comebackGrace() const {
    const Recipe& recipe = session_.recipe();
    if (recipe.launch.relaunchGraceSeconds)
        return std::chrono::seconds(*recipe.launch.relaunchGraceSeconds);
    return StoreKind::needsUbisoftConnect(recipe) ? relaunchGrace_ : defaultComebackGrace;
}

// Ends things from gentle to forced: time for cloud saves, Steam's own stop, a short wait for the
// prefix to become idle, then killing what is left.
void Launcher::shutdown(const LaunchPlan& plan, const std::stop_token& stop) const {
    const Recipe& recipe = session_.recipe();
    int64_t wait = recipe.launch.shutdownGraceSeconds.value_or(defaultShutdownGrace);
    // The cap also applies to a recipe's value: 60 s stay 60 with Ubisoft Connect and become 3
    // without. Zero or less skips the wait.
    if (!StoreKind::needsUbisoftConnect(recipe))
        wait = std::min(wait, cappedShutdownGrace);
    if (wait > 0) {
        log("Warte " + std::to_string(wait) + " s (Cloud-Speicherstände) …");
        services_.sleep(Date::Span(static_cast<double>(wait)), stop);
    }
    // Steam is stopped before the idle wait, because as long as it runs the prefix cannot become
    // idle.
    if (recipe.store.kind == StoreKind::steam && !find("steam.exe").empty()) {
        log("Beende Steam …");
        services_.stopSteam(plan, stop);
    }
    try {
        // Running out of time here is no failure of the session. A cancel is caught first and
        // passed on, before the general handler below can take it.
        services_.waitForIdle(idleWait, stop);
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        // What is still running is killed next.
    }
    if (!services_.processes().empty()) {
        // The set sorts the names and drops repeats for the log line. Processes without a Windows
        // name are missing from that line but still count for the decision to kill.
        std::set<std::string> names;
        for (const ProcessScanner::Info& info : services_.processes())
            if (std::optional<std::string> exe = info.windowsExe())
                names.insert(*exe);
        std::string list;
        for (const std::string& name : names)
            list += (list.empty() ? "" : ", ") + name;
        log("Beende verbliebene Prozesse: " + list);
        services_.killAll(stop);
    }
    log("Aufgeräumt.");
}

}  // namespace klt
