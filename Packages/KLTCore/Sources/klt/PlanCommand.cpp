/*
 * Shows what a launch would do without carrying it out. The plan comes from the session once and
 * is written either as its shell script or as a readable summary. The summary draws on the recipe
 * for the title and on the plan for the rest, with the registry file decoded from Windows-1252
 * first.
 */
#include "klt/PlanCommand.h"

#include "KLTFoundation/Text.h"
#include "KLTFoundation/Windows1252.h"
#include "klt/Terminal.h"

#include <string_view>

namespace klt::PlanCommand {

namespace {

// Puts the separator between the words only: "a" and "b" with ", " give "a, b", and an empty list
// gives an empty text.
std::string joined(const std::vector<std::string>& words, const std::string& separator) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : separator) + words[i];
    return text;
}

// The file's lines without the empty ones, each indented by two blanks.
std::string registryLines(const LaunchPlan& plan) {
    std::vector<std::string> lines;
    // Held in a named local so that the text outlives the loop, whose lines are string views.
    const std::string file = Windows1252::decode(plan.registryFile());
    for (const std::string_view line : Text::nonEmptyLines(file))
        lines.push_back("  " + std::string(line));
    return joined(lines, "\n");
}

}  // namespace

void run(const GameSession& session, bool asShell) {
    const LaunchPlan plan = session.plan();
    if (asShell)
        Terminal::write(plan.shellScript());
    else
        Terminal::write(summary(session.recipe(), plan));
}

std::string summary(const Recipe& recipe, const LaunchPlan& plan) {
    // Only the names of the actions are listed, in the order of the plan, without their
    // parameters.
    std::vector<std::string> actions;
    for (const Action& action : plan.prelaunchActions)
        actions.push_back(action.opName());
    // A display variable without a value leaves its place blank, so a width of 2560 without a
    // height reads "2560×". The command's words are joined by blanks without quoting, which makes
    // this line one to read; the shell form comes from the plan itself.
    std::string text = "Spiel:      " + recipe.title + " (" + recipe.id + " v" + std::to_string(recipe.version) +
                       ")\nLaufzeit:   " + plan.engine.root.string() + "\nProfil:     " + plan.graphicsProfile.id +
                       "   Anzeige: " + plan.displayPreset.id + " " + plan.variables["display.width"].value_or("") +
                       "×" + plan.variables["display.height"].value_or("") + "\nBefehl:     wine " +
                       joined(plan.storeCommand, " ") + "\nUmgebung:\n";
    // The map holds the names in ascending byte order, which is code-point order in UTF-8.
    for (const auto& [name, value] : plan.environment)
        text += "  " + name + "=" + value + "\n";
    // The registry lines end without a line break, so the one before the last heading closes them;
    // with no registry lines it leaves a blank line.
    return text + "Registry:\n" + registryLines(plan) + "\nVor dem Start: " + joined(actions, ", ") + "\n";
}

}  // namespace klt::PlanCommand
