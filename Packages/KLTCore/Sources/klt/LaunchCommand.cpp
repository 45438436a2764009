/*
 * Runs a play session through a launcher whose callbacks print its states and samples. The
 * callbacks and options are set before the launcher starts on the worker, while the signal handler
 * runs on the waiting thread and only requests the stop. The launcher is shared by both as a
 * local, so it has to live until the waiting call returns.
 */
#include "klt/LaunchCommand.h"

#include "RuntimeKit/Sessions/Launcher.h"
#include "klt/AsyncCommand.h"
#include "klt/Terminal.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace klt::LaunchCommand {

void run(const CommandLine& line, const GameSession& session) {
    Launcher launcher(session);
    launcher.setKeepStoreRunning(line.keepSteam);
    launcher.setSampleInterval(Date::Span(line.interval));
    launcher.setOnState([](Launcher::State state) { Terminal::print("• " + std::string(Launcher::rawValue(state))); });
    launcher.setOnSample([](const SessionMonitor::Sample& sample) { Terminal::print(sampleLine(sample)); });
    AsyncCommand::run(
        [&](std::stop_token) {
            const std::filesystem::path folder = launcher.run();
            Terminal::print("Sitzung beendet. Logs und Messwerte: " + folder.string());
        },
        [&](int) {
            Terminal::print("\nBeende Sitzung …");
            launcher.requestStop();
        });
}

std::string sampleLine(const SessionMonitor::Sample& sample) {
    std::vector<std::string> hits;
    // The hits a=1 and b=2 become "a=1 b=2" whatever order they are stored in.
    for (const auto& [name, count] : sample.logHits)
        hits.push_back(name + "=" + std::to_string(count));
    std::ranges::sort(hits);
    std::string joined;
    for (const std::string& hit : hits)
        joined += (joined.empty() ? "" : " ") + hit;

    // The widths are minimums, so a large figure makes the text longer; snprintf then cuts it at
    // 95 characters plus the terminator instead of overrunning the buffer.
    char figures[96];
    std::snprintf(figures, sizeof figures, "  min %3lld  %6.0f MB  CPU %4.0f %%  ",
                  static_cast<long long>(sample.minute), sample.footprintMB, sample.cpuPercent);
    return figures + joined;
}

}  // namespace klt::LaunchCommand
