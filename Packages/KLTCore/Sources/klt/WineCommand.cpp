/*
 * Runs one Wine program in an existing prefix and reports its status. One callback waits for the
 * program, the other notes the signal, and both share one atomic number.
 */
#include "klt/WineCommand.h"

#include "KLTFoundation/ProcessRunner.h"
#include "Platform/Cancellation.h"
#include "klt/AsyncCommand.h"
#include "klt/CommandError.h"
#include "klt/StartedWine.h"
#include "klt/Terminal.h"

#include <atomic>
#include <chrono>

namespace klt::WineCommand {

namespace {

// How long the program may take to end on the signal passed on to it.
constexpr std::chrono::seconds grace{5};

void requireSetUp(const GameSession& session) {
    const std::filesystem::path driveC = session.layout().driveC();
    // With the error code the check does not throw; a path that cannot be read counts as not set
    // up.
    std::error_code error;
    if (!std::filesystem::is_directory(driveC, error))
        throw CommandError("Der Wine-Prefix von " + session.recipe().title + " ist noch nicht eingerichtet (" +
                           driveC.string() + " fehlt) – zuerst: klt setup " + session.recipe().id);
}

}  // namespace

void run(const GameSession& session, const std::vector<std::string>& arguments) {
    requireSetUp(session);
    const LaunchPlan plan = session.plan();
    const GameLayout& layout = session.layout();
    const std::filesystem::path log = layout.logs() / "wine-manual.log";
    const StartedWine started(session);
    ChildProcess program = ProcessRunner().spawn(plan.engine.wine(), arguments, plan.environment, layout.driveC(), log);

    // Zero means that no signal has come.
    std::atomic<int> received = 0;
    std::optional<int> status;
    AsyncCommand::run(
        [&](std::stop_token stop) {
            try {
                status = program.wait(std::nullopt, stop);
            } catch (const Cancelled&) {
                // The stop broke off the first wait, not the program. It gets the noted signal and
                // the grace period; the empty token keeps this second wait from being cancelled
                // too.
                program.signal(received);
                status = program.wait(ChildProcess::Clock::now() + grace, {});
            }
        },
        [&](int signal) {
            // The first signal counts; a later one does not replace it.
            if (received == 0)
                received = signal;
        });
    if (received != 0) {
        // Must come first: the next call leaves through std::exit, which runs no destructors of
        // local objects.
        started.end();
        Terminal::interrupted();
    }
    Terminal::print("Status " + std::to_string(*status) + " – Ausgabe in " + layout.logs().string() +
                    "/wine-manual.log");
}

}  // namespace klt::WineCommand
