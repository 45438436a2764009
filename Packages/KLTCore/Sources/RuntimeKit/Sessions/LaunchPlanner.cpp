#include "RuntimeKit/Sessions/LaunchPlanner.h"

#include "RuntimeKit/Stores/BattleNet.h"
#include "RuntimeKit/Stores/Steam.h"
#include "RuntimeKit/Stores/StoreAdapter.h"

namespace klt::LaunchPlanner {

namespace {

std::string text(const std::filesystem::path& path) {
    std::string value = path.string();
    while (value.size() > 1 && value.back() == '/')
        value.pop_back();
    return value;
}

}  // namespace

Variables baseVariables(const Recipe& recipe, const GameLayout& layout, const EngineInstall& engine,
                        const std::string& windowsUser, const std::string& hostHome) {
    std::string driveC = text(layout.driveC());
    std::string profile = driveC + "/users/" + windowsUser;
    std::string steam = driveC + "/Program Files (x86)/Steam";

    std::string steamApps = steam + "/steamapps";
    if (recipe.store.kind == StoreKind::steam)
        if (std::optional<std::filesystem::path> located = SteamAdapter::location(recipe, layout).steamApps())
            steamApps = text(*located);
    // A Battle.net game folder that failed its safety check stays undefined.
    std::optional<std::string> gameDir = steamApps + "/common/" + recipe.store.installFolder;
    if (recipe.store.kind == StoreKind::battlenet) {
        std::optional<std::filesystem::path> folder = BattleNetAdapter::installState(recipe, layout).gameDir;
        gameDir = folder ? std::optional(text(*folder)) : std::nullopt;
    }

    Variables variables(std::map<std::string, std::string>{
        {"root", text(layout.root())},
        {"prefix", text(layout.prefix())},
        {"drive_c", driveC},
        {"home", text(layout.home())},
        {"logs", text(layout.logs())},
        {"downloads", text(layout.downloads())},
        {"engine", text(engine.root)},
        {"win.user", windowsUser},
        {"win.profile", profile},
        {"documents", profile + "/Documents"},
        {"win.localAppData", profile + "/AppData/Local"},
        {"win.roamingAppData", profile + "/AppData/Roaming"},
        {"steam", steam},
        {"steamApps", steamApps},
        {"battlenet", driveC + "/Program Files (x86)/Battle.net"},
        {"store.appId", recipe.store.appId},
        {"host.home", hostHome},
        {"host.documents", hostHome + "/Documents"},
        {"crossover.bottles", hostHome + "/.cxoffice"},
    });
    variables.set("gameDir", gameDir);
    if (recipe.vars)
        variables.merge(*recipe.vars);
    return variables;
}

}  // namespace klt::LaunchPlanner
