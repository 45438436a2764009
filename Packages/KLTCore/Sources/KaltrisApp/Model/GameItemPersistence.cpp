// Placeholders until the persistence, log and disk-usage operations land in
// their own file; that change replaces this one.
#include "KaltrisApp/Model/GameItem.h"

namespace klt {

void GameItem::loadDefaults() {}
void GameItem::save() const {}
void GameItem::saveLastKnownGameBytes() const {}

std::optional<SessionSummary> GameItem::latestSessionOnDisk(const GameLayout&) {
    return std::nullopt;
}

LaunchOptions GameItem::options() const {
    return LaunchOptions{graphicsProfileID_, displayPresetID_, metalHUD_, std::nullopt, "crossover"};
}

void GameItem::appendLog(const std::string& line) {
    std::vector<std::string> lines = logLines_;
    lines.push_back(line);
    setLogLines(std::move(lines));
}

std::vector<Recipe::GraphicsProfile> GameItem::selectableProfiles() const {
    return recipe_.graphicsProfiles;
}

void GameItem::refreshDiskUsage(bool) {}

}  // namespace klt
