#include "klt/Dispatch.h"

#include "KLTFoundation/DataRoot.h"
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
#include "klt/StatusCommand.h"
#include "klt/StoreCommand.h"
#include "klt/UninstallCommand.h"
#include "klt/Usage.h"
#include "klt/WineCommand.h"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace klt::Dispatch {

namespace {

// Immediate commands run on the main thread; tasks on a worker of their own.
// A stoppable task starts its worker itself and turns Ctrl+C into a clean
// stop; every other command lets SIGINT and SIGTERM end the process.
enum class Mode { immediate, task, stoppable };

struct Command {
    std::string_view name;
    Mode mode;
    std::function<void(CommandLine& line)> work;
};

struct GameCommand {
    std::string_view name;
    Mode mode;
    std::function<void(CommandLine& line, GameSession& session)> work;
    // The game's lock is held for the whole command, in this action's name;
    // none for the commands that only read, and for stop, which ends a holder.
    std::optional<std::string_view> action = std::nullopt;
};

const std::vector<Command>& commandsWithoutGame() {
    static const std::vector<Command> commands{
        {"library", Mode::immediate, [](CommandLine& line) { LibraryCommand::run(line.args, DataRoot::standard()); }},
        {"check", Mode::immediate, [](CommandLine&) { CheckCommand::run(); }},
        {"catalog", Mode::task,
         [](CommandLine& line) { CatalogCommand::run(line.args, CatalogClient(DataRoot::standard())); }},
        {"install", Mode::task,
         [](CommandLine& line) { InstallCommand::run(line, CatalogClient(DataRoot::standard())); }},
        {"displays", Mode::immediate, [](CommandLine&) { DisplaysCommand::run(); }},
    };
    return commands;
}

// In the order in which they are matched.
const std::vector<GameCommand>& gameCommands() {
    static const std::vector<GameCommand> commands{
        {"setup", Mode::task,
         [](CommandLine& line, GameSession& session) { SetupCommand::run(session, line.toExternal); },
         GameLock::Action::setup},
        {"plan", Mode::immediate,
         [](CommandLine& line, GameSession& session) { PlanCommand::run(session, line.asShell); }},
        {"status", Mode::immediate, [](CommandLine&, GameSession& session) { StatusCommand::run(session); }},
        {"wine", Mode::task, [](CommandLine& line, GameSession& session) { WineCommand::run(session, line.wineArgs); },
         GameLock::Action::wine},
        {"launch", Mode::stoppable, [](CommandLine& line, GameSession& session) { LaunchCommand::run(line, session); },
         GameLock::Action::launch},
        {"uninstall", Mode::task,
         [](CommandLine& line, GameSession& session) { UninstallCommand::run(session, line.withContainer); },
         GameLock::Action::uninstall},
        {"move", Mode::task,
         [](CommandLine& line, GameSession& session) { MoveCommand::run(session, line.moveTarget); },
         GameLock::Action::move},
        {"link", Mode::task, [](CommandLine&, GameSession& session) { LinkCommand::run(session); },
         GameLock::Action::link},
        {"store", Mode::task, [](CommandLine&, GameSession& session) { StoreCommand::run(session); },
         GameLock::Action::storeStart},
        {"steam", Mode::task, [](CommandLine&, GameSession& session) { StoreCommand::run(session); },
         GameLock::Action::storeStart},
        {"battlenet", Mode::task, [](CommandLine&, GameSession& session) { StoreCommand::run(session); },
         GameLock::Action::storeStart},
        {"ps", Mode::immediate, [](CommandLine&, GameSession& session) { PrefixProcessCommands::list(session); }},
        {"stop", Mode::task, [](CommandLine&, GameSession& session) { PrefixProcessCommands::stop(session); }},
    };
    return commands;
}

void perform(Mode mode, const std::function<void()>& work) {
    if (mode != Mode::stoppable)
        InterruptSignals::unblock();
    if (mode != Mode::task)
        work();
    else
        AsyncCommand::run([&](std::stop_token) { work(); });
}

}  // namespace

void run(const std::string& command, CommandLine& line) {
    for (const Command& candidate : commandsWithoutGame()) {
        if (candidate.name == command)
            return perform(candidate.mode, [&] { candidate.work(line); });
    }

    const DataRoot dataRoot = DataRoot::standard();
    GameSession session(RecipeLookup::load(line.game(), CatalogClient(dataRoot)), dataRoot, line.options);
    for (const GameCommand& candidate : gameCommands()) {
        if (candidate.name != command)
            continue;
        std::optional<GameLock> lock;
        if (candidate.action)
            lock.emplace(dataRoot, session.recipe().id, session.recipe().title, *candidate.action);
        return perform(candidate.mode, [&] { candidate.work(line, session); });
    }
    throw CommandError("Unbekannter Befehl " + command + "\n\n" + usage());
}

}  // namespace klt::Dispatch
