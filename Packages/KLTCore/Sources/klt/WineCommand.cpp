#include "klt/WineCommand.h"

#include "KLTFoundation/ProcessRunner.h"
#include "klt/Terminal.h"

namespace klt::WineCommand {

void run(const GameSession& session, const std::vector<std::string>& arguments) {
    const LaunchPlan plan = session.plan();
    const GameLayout& layout = session.layout();
    const std::filesystem::path log = layout.logs() / "wine-manual.log";
    const int status =
        ProcessRunner().spawn(plan.engine.wine(), arguments, plan.environment, layout.driveC(), log).wait();
    Terminal::print("Status " + std::to_string(status) + " – Ausgabe in " + layout.logs().string() +
                    "/wine-manual.log");
}

}  // namespace klt::WineCommand
