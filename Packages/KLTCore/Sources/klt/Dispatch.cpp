#include "klt/Dispatch.h"

#include "KLTFoundation/DataRoot.h"
#include "Platform/Folders.h"
#include "Platform/InterruptSignals.h"
#include "RuntimeKit/Provisioning/CatalogClient.h"
#include "RuntimeKit/Sessions/GameLock.h"
#include "RuntimeKit/Sessions/GameSession.h"
#include "klt/AsyncCommand.h"
#include "klt/CatalogCommand.h"
#include "klt/CheckCommand.h"
#include "klt/CommandError.h"
#include "klt/DisplaysCommand.h"
#include "klt/InstallCommand.h"
#include "klt/LaunchCommand.h"
#include "klt/LibraryCommand.h"
#include "klt/LinkCommand.h"
#include "klt/MoveCommand.h"
#include "klt/PlanCommand.h"
#include "klt/PrefixProcessCommands.h"
#include "klt/RecipeLookup.h"
#include "klt/SetupCommand.h"
#include "klt/StartedWine.h"
#include "klt/StatusCommand.h"
#include "klt/StoreCommand.h"
#include "klt/Terminal.h"
#include "klt/UninstallCommand.h"
#include "klt/Usage.h"
#include "klt/WineCommand.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace klt::Dispatch {

namespace {

// Immediate commands run on the main thread; tasks on a worker of their own.
// A stoppable task stops at its next safe point on Ctrl+C or SIGTERM (blocked
// since start-up); a command with its own signals (launch, wine) reads them
// itself; every other command lets the signals end the process at once.
enum class Mode { immediate, task, stoppable, ownSignals };

// The standard data root, refusing a KLT_DATA_ROOT that would depend on the
// working folder: no shell expands "~user/…" inside a variable.
DataRoot dataRoot() {
    const char* value = std::getenv("KLT_DATA_ROOT");
    if (value && *value && !Folders::expandTilde(value).is_absolute())
        throw CommandError("KLT_DATA_ROOT muss ein absoluter Pfad sein (auch „~/…“ geht), nicht „" +
                           std::string(value) + "“");
    return DataRoot::standard();
}

struct Command {
    std::string_view name;
    Mode mode;
    std::function<void(CommandLine& line, std::stop_token stop)> work;
};

struct GameCommand {
    std::string_view name;
    Mode mode;
    std::function<void(CommandLine& line, GameSession& session, std::stop_token stop)> work;
    // The game's lock is held for the whole command, in this action's name;
    // none for the commands that only read, and for stop, which ends a holder.
    std::optional<std::string_view> action = std::nullopt;
};

const std::vector<Command>& commandsWithoutGame() {
    static const std::vector<Command> commands{
        {"library", Mode::immediate,
         [](CommandLine& line, std::stop_token) { LibraryCommand::run(line.args, dataRoot()); }},
        {"check", Mode::immediate, [](CommandLine&, std::stop_token) { CheckCommand::run(); }},
        {"catalog", Mode::stoppable,
         [](CommandLine& line, std::stop_token stop) {
             CatalogCommand::run(line.args, CatalogClient(dataRoot()), stop);
         }},
        {"install", Mode::stoppable,
         [](CommandLine& line, std::stop_token stop) { InstallCommand::run(line, CatalogClient(dataRoot()), stop); }},
        {"displays", Mode::immediate, [](CommandLine&, std::stop_token) { DisplaysCommand::run(); }},
    };
    return commands;
}

// In the order in which they are matched.
const std::vector<GameCommand>& gameCommands() {
    static const std::vector<GameCommand> commands{
        {"setup", Mode::stoppable,
         [](CommandLine& line, GameSession& session, std::stop_token stop) {
             SetupCommand::run(session, line.toExternal, stop);
         },
         GameLock::Action::setup},
        {"plan", Mode::immediate,
         [](CommandLine& line, GameSession& session, std::stop_token) { PlanCommand::run(session, line.asShell); }},
        {"status", Mode::immediate,
         [](CommandLine&, GameSession& session, std::stop_token) { StatusCommand::run(session); }},
        {"wine", Mode::ownSignals,
         [](CommandLine& line, GameSession& session, std::stop_token) { WineCommand::run(session, line.wineArgs); },
         GameLock::Action::wine},
        {"launch", Mode::ownSignals,
         [](CommandLine& line, GameSession& session, std::stop_token) { LaunchCommand::run(line, session); },
         GameLock::Action::launch},
        {"uninstall", Mode::stoppable,
         [](CommandLine& line, GameSession& session, std::stop_token stop) {
             UninstallCommand::run(session, line.withContainer, stop);
         },
         GameLock::Action::uninstall},
        {"move", Mode::stoppable,
         [](CommandLine& line, GameSession& session, std::stop_token stop) {
             MoveCommand::run(session, line.moveTarget, stop);
         },
         GameLock::Action::move},
        {"link", Mode::task, [](CommandLine&, GameSession& session, std::stop_token) { LinkCommand::run(session); },
         GameLock::Action::link},
        {"store", Mode::stoppable,
         [](CommandLine&, GameSession& session, std::stop_token stop) { StoreCommand::run(session, stop); },
         GameLock::Action::storeStart},
        {"steam", Mode::stoppable,
         [](CommandLine&, GameSession& session, std::stop_token stop) { StoreCommand::run(session, stop); },
         GameLock::Action::storeStart},
        {"battlenet", Mode::stoppable,
         [](CommandLine&, GameSession& session, std::stop_token stop) { StoreCommand::run(session, stop); },
         GameLock::Action::storeStart},
        {"ps", Mode::immediate,
         [](CommandLine&, GameSession& session, std::stop_token) { PrefixProcessCommands::list(session); }},
        {"stop", Mode::task,
         [](CommandLine&, GameSession& session, std::stop_token) { PrefixProcessCommands::stop(session); }},
    };
    return commands;
}

// A stopped command ends the Wine processes it started in the game's prefix
// (when it has one) before it says so.
void perform(Mode mode, const std::function<void(std::stop_token)>& work, const GameSession* session = nullptr) {
    switch (mode) {
    case Mode::immediate:
        InterruptSignals::unblock();
        return work({});
    case Mode::task:
        InterruptSignals::unblock();
        return AsyncCommand::run(work);
    case Mode::ownSignals:
        return work({});
    case Mode::stoppable: {
        const std::optional<StartedWine> started = session ? std::optional<StartedWine>(*session) : std::nullopt;
        if (!AsyncCommand::runUntilInterrupted(work))
            return;
        if (started)
            started->end();
        Terminal::interrupted();
    }
    }
}

// The recipe lookup starts nothing, so a signal may end it at once: a slow
// file (a hung network folder) must not make Ctrl+C wait.
Recipe lookUpRecipe(const CommandLine& line, const DataRoot& dataRoot) {
    InterruptSignals::unblock();
    Recipe recipe = RecipeLookup::load(line.game(), CatalogClient(dataRoot));
    InterruptSignals::block();
    return recipe;
}

}  // namespace

void run(const std::string& command, CommandLine& line) {
    for (const Command& candidate : commandsWithoutGame()) {
        if (candidate.name == command)
            return perform(candidate.mode, [&](std::stop_token stop) { candidate.work(line, stop); });
    }

    const DataRoot root = dataRoot();
    GameSession session(lookUpRecipe(line, root), root, line.options);
    for (const GameCommand& candidate : gameCommands()) {
        if (candidate.name != command)
            continue;
        std::optional<GameLock> lock;
        if (candidate.action)
            lock.emplace(root, session.recipe().id, session.recipe().title, *candidate.action);
        return perform(
            candidate.mode, [&](std::stop_token stop) { candidate.work(line, session, stop); }, &session);
    }
    throw CommandError("Unbekannter Befehl " + command + "\n\n" + usage());
}

}  // namespace klt::Dispatch
