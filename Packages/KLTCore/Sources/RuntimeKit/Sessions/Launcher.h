#pragma once

#include "KLTFoundation/Date.h"
#include "Platform/Error.h"
#include "RuntimeKit/Sessions/GameSession.h"
#include "RuntimeKit/Sessions/LaunchPlan.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "RuntimeKit/Sessions/SessionMonitor.h"
#include "RuntimeKit/Sessions/SystemCheck.h"

#include <sys/types.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace klt {

// Runs one play session of one game: prepares the prefix, writes the session
// folder ("logs/session-<UTC time>" with "launch.sh", "wine.log" and
// "metrics.csv"), starts the store, waits for the game, watches it, waits for
// it to come back after it exits, and shuts the prefix down. A launcher serves
// one run; states, samples and log lines reach the callbacks and the
// session's log sink on the thread that runs it.
class Launcher {
public:
    // A launch that failed; what() is the German message.
    class LaunchError : public Error {
    public:
        using Error::Error;
    };

    enum class State {
        preparing,
        startingStore,
        waitingForGame,
        gameRunning,
        waitingForRelaunch,
        shuttingDown,
        finished
    };
    // "preparing", "startingStore", …: the names the front ends map to their texts.
    static std::string_view rawValue(State state);

    // Everything the launcher asks of the session, the stores, the process
    // table and the clock, so that a run can be played against a script.
    struct Services {
        std::function<SystemCheck::Report()> memoryCheck;
        std::function<LaunchPlan(std::stop_token)> prepareLaunch;
        std::function<void(const LaunchPlan&, std::stop_token)> restartStoreIfEnvironmentChanged;
        std::function<bool()> isStoreRunning;
        std::function<void(const LaunchPlan&, const std::vector<std::string>& command,
                           const std::filesystem::path& log)>
            spawnStore;
        std::function<void(const LaunchPlan&, const std::filesystem::path& log)> spawnDialogHelper;
        std::function<void(std::chrono::seconds timeout, std::stop_token)> waitForIdle;
        std::function<void(std::stop_token)> killAll;
        std::function<void(const LaunchPlan&, std::stop_token)> stopSteam;
        // Whether Battle.net takes the launch command, judged from its logs since then.
        std::function<bool(Date since)> isBattleNetReady;
        // The processes of the game's prefix, and whether one still lives.
        std::function<std::vector<ProcessScanner::Info>()> processes;
        std::function<bool(pid_t)> isAlive;
        std::function<Date()> now;
        // Waits, throwing Cancelled on a stop of the token.
        std::function<void(Date::Span, const std::stop_token&)> sleep;
    };

    // The real services for a session: its own operations, the memory check,
    // Steam's stop and Battle.net's readiness for its container, the process
    // table of its prefix, the wall clock and interruptible sleeps.
    static Services standardServices(const GameSession& session);

    // "session-2026-03-01T10-00-00Z": the session folder's name for its start.
    static std::string sessionFolderName(Date start);
    // The start that such a name carries, also with the "-2", "-3", … of a
    // second folder of the same second; nothing for any other name.
    static std::optional<Date> sessionFolderStart(std::string_view name);

    // A launcher on the standard services of its own copy of the session.
    explicit Launcher(GameSession session);
    Launcher(GameSession session, Services services);
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    const GameSession& session() const { return session_; }

    void setOnState(std::function<void(State)> onState) { onState_ = std::move(onState); }
    void setOnSample(std::function<void(const SessionMonitor::Sample&)> onSample) { onSample_ = std::move(onSample); }
    // Least time between two measurements; 30 s.
    void setSampleInterval(Date::Span interval) { sampleInterval_ = interval; }
    // Leaves the store and everything else in the prefix running at the end.
    void setKeepStoreRunning(bool keep) { keepStoreRunning_ = keep; }
    // The comeback wait of games that need Ubisoft Connect and whose recipe
    // names none; 90 s. Whole seconds, as the log line shows them.
    void setRelaunchGrace(std::chrono::seconds grace) { relaunchGrace_ = grace; }
    // How long the game may take to appear after the store start; 1800 s.
    void setGameStartTimeout(Date::Span timeout) { gameStartTimeout_ = timeout; }

    // Asks a running (or future) run to end watching and shut down; safe from
    // any thread. The run notices it at its next poll; it interrupts nothing.
    void requestStop() { stopRequested_.store(true, std::memory_order_relaxed); }

    // The whole session; returns the session folder. Throws LaunchError when
    // the game does not start or the store ends first, passes on the errors of
    // what it calls, and Cancelled when `stop` fires during a wait. A failed
    // run does no shutdown.
    std::filesystem::path run(std::stop_token stop = {});

private:
    struct BattleNetSends;

    void report(State state) const;
    void log(const std::string& line) const;
    bool stopRequested() const { return stopRequested_.load(std::memory_order_relaxed); }
    std::vector<ProcessScanner::Info> find(const std::string& exeName) const;

    void checkMemory() const;
    std::filesystem::path createSessionFolder(const LaunchPlan& plan) const;
    BattleNetSends startStore(const LaunchPlan& plan, const std::filesystem::path& wineLog) const;
    std::optional<pid_t> waitForGame(const LaunchPlan& plan, const std::filesystem::path& wineLog,
                                     BattleNetSends& sends, const std::stop_token& stop) const;
    void watch(const LaunchPlan& plan, const std::filesystem::path& folder, pid_t pid,
               const std::stop_token& stop) const;
    // False when a stop ended the watching, true when the process exited.
    bool watchProcess(pid_t pid, SessionMonitor& monitor, const std::stop_token& stop) const;
    std::optional<pid_t> awaitComeback(const LaunchPlan& plan, pid_t exited, const std::stop_token& stop) const;
    std::chrono::seconds comebackGrace() const;
    void shutdown(const LaunchPlan& plan, const std::stop_token& stop) const;

    GameSession session_;
    Services services_;
    std::function<void(State)> onState_ = [](State) {};
    std::function<void(const SessionMonitor::Sample&)> onSample_ = [](const SessionMonitor::Sample&) {};
    Date::Span sampleInterval_{30};
    bool keepStoreRunning_ = false;
    std::chrono::seconds relaunchGrace_{90};
    Date::Span gameStartTimeout_{1800};
    std::atomic<bool> stopRequested_{false};
};

}  // namespace klt
