/*
 * Builds a launch plan in layers, where a later layer replaces an earlier one with the same key.
 * plan() first settles the graphics profile and display preset, then completes the variables,
 * because the DLL path and the recipe's environment values are resolved against them. The
 * environment grows next, from fixed Wine settings through the composed runtime to the recipe and
 * the profile. The registry step may still add to that environment, so it runs before the
 * environment is moved into the plan. The helpers in the unnamed namespace hold no state of their
 * own, and what cannot be planned leaves as a PlanError.
 */
#include "RuntimeKit/Sessions/LaunchPlanner.h"

#include "KLTFoundation/Text.h"
#include "Platform/Folders.h"
#include "RuntimeKit/Provisioning/RuntimeComposer.h"
#include "RuntimeKit/Provisioning/WindowsFonts.h"
#include "RuntimeKit/Sessions/GameHost.h"
#include "RuntimeKit/Stores/BattleNet.h"
#include "RuntimeKit/Stores/Steam.h"
#include "RuntimeKit/Stores/StoreAdapter.h"

#include <algorithm>

namespace klt::LaunchPlanner {

namespace {

// Cuts every trailing "/" but leaves the root alone, since the loop stops at one character:
// "/a/b//" becomes "/a/b" and "/" stays "/". Callers append "/..." or ":" to the result and rely
// on there being no slash at its end.
std::string text(const std::filesystem::path& path) {
    std::string value = path.string();
    while (value.size() > 1 && value.back() == '/')
        value.pop_back();
    return value;
}

// Treats an absent list like an empty one, so callers can loop over or append optional recipe
// lists without a check. The result is a copy.
template <typename T>
std::vector<T> orEmpty(const std::optional<std::vector<T>>& list) {
    return list.value_or(std::vector<T>{});
}

// Picks by id or falls back to the default. An id that is set but unknown is an error and does not
// quietly become the default; for the id "x" the text reads "Grafikprofil x gibt es nicht". With
// neither id nor default the message shows "-" instead. The result is a copy, so the caller may
// move from it.
template <typename T>
T chosen(const std::optional<std::string>& id, std::optional<T> fallback, const T* found, const char* what) {
    if (!id && fallback)
        return *fallback;
    if (id && found)
        return *found;
    throw PlanError(std::string(what) + " " + id.value_or("-") + " gibt es nicht");
}

// Steps 4 to 6: the variables that the planner sets over the recipe's own.
void addPlanVariables(Variables& variables, const Recipe::GraphicsProfile& profile, const Recipe::DisplayPreset& preset,
                      const std::vector<InstalledComponent>& components, const EngineInstall& engine,
                      const DisplayTarget& display) {
    // Only the components that the profile names get a variable. They are matched by the
    // manifest's full ref(), while the variable is named after its id alone, so recipe text can
    // say "component.<id>" without repeating the ref. A component that is not installed ends the
    // planning here, before any path to it is used.
    for (const std::string& wanted : profile.components) {
        auto found = std::find_if(components.begin(), components.end(),
                                  [&](const InstalledComponent& c) { return c.manifest.ref() == wanted; });
        if (found == components.end())
            throw PlanError("Komponente " + wanted + " ist nicht installiert");
        variables.set("component." + found->manifest.id, text(found->root));
    }
    variables.set("runtime", text(engine.root));
    // "native" means real pixels, every other resolution means points. For a display of 3024×1964
    // pixels and 1512×982 points, display.width is 3024 with "native" and 1512 otherwise, while
    // display.pixelWidth is 3024 in both cases.
    bool native = preset.resolution == "native";
    variables.set("display.width", std::to_string(native ? display.pixelWidth : display.pointWidth));
    variables.set("display.height", std::to_string(native ? display.pixelHeight : display.pointHeight));
    variables.set("display.pixelWidth", std::to_string(display.pixelWidth));
    variables.set("display.pixelHeight", std::to_string(display.pixelHeight));
}

// Steps 7 to 9: the fixed folders and Wine settings, then what comes from the caller.
Environment baseEnvironment(const GameLayout& layout, const EngineInstall& engine, const LaunchOptions& options,
                            const Environment& host) {
    std::string home = text(layout.home());
    // Starts from a fixed list and not from a copy of the host's environment, so a host variable
    // reaches Wine only by being named in the loop below. The folders point into the game's own
    // layout. Later layers may still replace these values; a recipe that sets WINEDEBUG, for
    // example, wins over the option used here.
    Environment environment{
        {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"},
        {"HOME", home},
        // Without the trailing "/" of macOS: Wine 8 started with one cannot
        // find the folder of the server it starts.
        {"TMPDIR", text(layout.tmp())},
        {"XDG_CACHE_HOME", text(layout.cache())},
        {"XDG_CONFIG_HOME", home + "/.config"},
        {"XDG_DATA_HOME", home + "/.local/share"},
        {"WINEPREFIX", text(layout.prefix())},
        {"WINEDEBUG", options.wineDebug.value_or("-all")},
        {"WINEMSYNC", "1"},
        {"WINEESYNC", "0"},
        {"DYLD_FALLBACK_LIBRARY_PATH", text(engine.lib()) + ":/usr/lib"},
        {"MTL_HUD_ENABLED", options.metalHUD ? "1" : "0"},
    };
    // Wine needs the windowing session too; the caller's HOME never passes.
    for (const char* key :
         {"LOGNAME", "LANG", "LC_ALL", "LC_CTYPE", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR"})
        if (auto value = host.find(key); value != host.end())
            environment[key] = value->second;
    // Stock Wine names the prefix's profile folder after USER.
    environment["USER"] = options.windowsUser;
    // Only fills a gap: try_emplace leaves a LANG taken from the host as it is, even an empty one.
    environment.try_emplace("LANG", "de_DE.UTF-8");
    return environment;
}

// Joins the base, recipe and profile overrides into the value of WINEDLLOVERRIDES. The profile is
// applied last and so wins per DLL. The map also sorts the result by name, which keeps the text
// the same from launch to launch. A recipe with only d3d11 set to "n" yields
// "d3d11=n;gameoverlayrenderer=;…;winemenubuilder.exe=".
std::string dllOverrides(const Recipe& recipe, const Recipe::GraphicsProfile& profile) {
    std::map<std::string, std::string> overrides = baseDllOverrides();
    for (const auto& layer : {recipe.dllOverrides, profile.dllOverrides})
        for (const auto& [dll, value] : layer.value_or(Recipe::TextMap{}))
            overrides[dll] = value;
    std::string joined;
    for (const auto& [dll, value] : overrides)
        joined += (joined.empty() ? "" : ";") + dll + "=" + value;
    return joined;
}

// Puts the profile's folders before the engine's own, so that Wine finds a DLL there first. Two
// paths a and b give "a:b:" followed by the engine's folder; without any, the engine's folder
// stands alone with no stray colon.
std::string dllPath(const Recipe::GraphicsProfile& profile, const EngineInstall& engine, const Variables& variables) {
    std::string joined;
    for (const std::string& path : orEmpty(profile.dllPaths))
        joined += variables.resolve(path) + ":";
    return joined + text(engine.wineLib());
}

// Checks the name before it stores anything, so a bad key leaves the environment unchanged. Keys
// that come from the runtime composer, the recipe or the profile go through here; the planner's
// own literal names are written directly.
void set(Environment& environment, const std::string& key, std::string value) {
    requireEnvironmentName(key);
    environment[key] = std::move(value);
}

// Steps 13 and 14; KLT_CHILD_ARGS is gathered separately.
void addRecipeEnvironment(Environment& environment, const std::optional<Recipe::TextMap>& env,
                          const Variables& variables) {
    // KLT_CHILD_ARGS is left out because the profile's value would replace the recipe's here,
    // whereas childArguments() has to join the two. Only values are resolved, keys are taken as
    // written.
    for (const auto& [key, value] : env.value_or(Recipe::TextMap{}))
        if (key != "KLT_CHILD_ARGS")
            set(environment, key, variables.resolve(value));
}

// Splits one raw value of an optional map. A missing map and a missing key both give an empty
// list, and variables inside the text are not resolved.
std::vector<std::string> pieces(const std::optional<Recipe::TextMap>& env, const std::string& key, char separator) {
    std::vector<std::string> out;
    if (env)
        if (auto value = env->find(key); value != env->end())
            for (std::string_view piece : Text::nonEmptyPieces(value->second, separator))
                out.emplace_back(piece);
    return out;
}

// Collects the arguments in a fixed order: the built-in one for Steam, the recipe's, then the
// profile's. For a Steam game with "a.exe=-x" in the recipe and "b.exe=-y" in the profile the
// result is "steamwebhelper.exe=--single-process;a.exe=-x;b.exe=-y". Nothing at all is reported as
// absent, so plan() leaves the variable unset and not empty.
std::optional<std::string> childArguments(const Recipe& recipe, const Recipe::GraphicsProfile& profile) {
    std::vector<std::string> arguments;
    if (recipe.store.kind == StoreKind::steam)
        arguments.push_back("steamwebhelper.exe=--single-process");
    for (const auto& env : {recipe.env, profile.env})
        for (std::string& piece : pieces(env, "KLT_CHILD_ARGS", ';'))
            arguments.push_back(std::move(piece));
    if (arguments.empty())
        return std::nullopt;
    std::string joined;
    for (const std::string& argument : arguments)
        joined += (joined.empty() ? "" : ";") + argument;
    return joined;
}

// Maps the game's executable and each extra name to one and the same bundle. With extras "a.exe,
// b.exe" and the bundle B the value is "<game>=B;a.exe=B;b.exe=B". The extras are read from the
// recipe alone, not from the profile.
std::string appBundles(const Recipe& recipe, const GameLayout& layout) {
    std::string bundle = text(GameHost::bundleURL(recipe, layout));
    std::string joined = GameHost::exeName(recipe) + "=" + bundle;
    for (const std::string& extra : pieces(recipe.env, "KLT_APP_BUNDLE_EXTRA", ',')) {
        // Trims blanks so that a list may have a space after its commas: for " b.exe" first is 1
        // and last is 5, which cuts out the five characters of "b.exe".
        size_t first = extra.find_first_not_of(" \t"), last = extra.find_last_not_of(" \t");
        std::string name = first == std::string::npos ? "" : extra.substr(first, last - first + 1);
        joined += ";" + name + "=" + bundle;
    }
    return joined;
}

Action::RegistryEntry entry(std::string key, std::string name, std::string type, std::optional<JSONValue> value) {
    return {std::move(key), std::move(name), std::move(type), std::move(value)};
}

// Builds the registry entries that depend on this launch. The environment comes in by reference
// because the "passthrough" controller mode needs a variable as well as registry values.
std::vector<Action::RegistryEntry> registryEntries(const Recipe& recipe, const GameLayout& layout,
                                                   const Recipe::DisplayPreset& preset, const DisplayTarget& display,
                                                   Environment& environment) {
    // Retina needs both the preset's wish and a display with more than one pixel per point. At
    // scale 2 LogPixels becomes 192, without Retina it is 96; a value given in the preset wins in
    // either case.
    bool retina = preset.retina && display.scale() > 1;
    int64_t logPixels = preset.logPixels.value_or(retina ? display.scale() * 96 : 96);
    std::vector<Action::RegistryEntry> entries{
        entry(R"(HKEY_CURRENT_USER\Software\Wine\Mac Driver)", "RetinaMode", "sz",
              JSONValue::string(retina ? "y" : "n")),
        entry(R"(HKEY_CURRENT_USER\Control Panel\Desktop)", "LogPixels", "dword", JSONValue::integer(logPixels)),
    };
    // Store kinds without a known Windows path get no compatibility entry. The entry is named
    // after the file alone, the last part of the path, not after the whole path.
    if (std::optional<std::string> exe = gameExecutableWindowsPath(recipe, layout)) {
        std::vector<std::string_view> parts = Text::nonEmptyPieces(*exe, '\\');
        if (!parts.empty()) {
            std::string key = R"(HKEY_CURRENT_USER\Software\Microsoft\Windows NT\CurrentVersion\AppCompatFlags\Layers)";
            // The other branch deletes the value and does not just leave it out, because an entry
            // from an earlier Retina launch would otherwise stay in the prefix.
            if (retina && recipe.launch.appCompatHighDPI.value_or(true))
                entries.push_back(entry(key, std::string(parts.back()), "sz", JSONValue::string("~ HIGHDPIAWARE")));
            else
                entries.push_back(entry(key, std::string(parts.back()), "delete", std::nullopt));
        }
    }
    if (recipe.prefix.windowsFonts.value_or(false))
        for (Action::RegistryEntry& font : WindowsFonts::registry(WindowsFonts::systemFonts()))
            entries.push_back(std::move(font));
    // Direct connection, no proxy.
    std::string connections =
        R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections)";
    // Both values get the same bytes in every launch. The two string literals join into one list,
    // so the comma at the end of the first has to stay.
    for (const char* name : {"DefaultConnectionSettings", "SavedLegacySettings"})
        entries.push_back(entry(connections, name, "hex",
                                JSONValue::string("46,00,00,00,00,00,00,00,01,00,00,00,00,00,00,00,00,00,00,00,00,"
                                                  "00,00,00")));
    std::string wineBus = R"(HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\WineBus)";
    // Any mode other than "none" and "passthrough" writes nothing here and leaves the prefix's
    // current WineBus values as they are.
    if (recipe.controller.mode == "none") {
        entries.push_back(entry(wineBus, "Enable SDL", "dword", JSONValue::integer(0)));
    } else if (recipe.controller.mode == "passthrough") {
        entries.push_back(entry(wineBus, "Enable SDL", "dword", JSONValue::integer(1)));
        entries.push_back(entry(wineBus, "DisableHidraw", "dword", JSONValue::integer(1)));
        // Lets SDL report controller input while its window is not in front. It is set after the
        // recipe's environment and therefore replaces a value given there.
        environment["SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS"] = "1";
    }
    return entries;
}

// Joins the three lists without removing duplicates: an action named in both a profile and the
// recipe stands in the plan twice.
std::vector<Action> prelaunchActions(const Recipe& recipe, const Recipe::GraphicsProfile& profile,
                                     const Recipe::DisplayPreset& preset) {
    std::vector<Action> actions;
    for (const auto& list : {profile.patches, preset.patches, recipe.preLaunch})
        for (const Action& action : orEmpty(list))
            actions.push_back(action);
    return actions;
}

// Builds the command as separate words, so an argument with a space needs no quoting. What is
// started depends on launch.via, not on the store kind. For Steam the order is the program, the
// store arguments, "-silent -applaunch <appId>", then the game arguments, because Steam hands the
// words after the app id to the game.
std::vector<std::string> storeCommand(const Recipe& recipe, const GameLayout& layout,
                                      const Recipe::GraphicsProfile& profile) {
    std::vector<std::string> command;
    auto append = [&](const std::vector<std::string>& words) {
        command.insert(command.end(), words.begin(), words.end());
    };
    const std::string& via = recipe.launch.via;
    if (via == "steam") {
        command.push_back(SteamAdapter::exe);
        append(orEmpty(recipe.launch.storeArgs));
        append({"-silent", "-applaunch", recipe.store.appId});
    } else if (via == "battlenet") {
        command.push_back(BattleNetAdapter::exe);
        append(orEmpty(recipe.launch.storeArgs));
        // The game arguments do not pass through Battle.net.
        command.push_back("--exec=launch " + recipe.store.appId);
        return command;
    } else if (via == "direct") {
        // A direct start still depends on the store kind, since only that tells where the
        // executable lies in the prefix.
        std::optional<std::string> exe = gameExecutableWindowsPath(recipe, layout);
        if (!exe)
            throw PlanError("Direktstart für Store " + recipe.store.kind + " nicht möglich");
        command.push_back(*exe);
    } else {
        throw PlanError("Startart " + via + " wird nicht unterstützt");
    }
    append(orEmpty(recipe.launch.gameArgs));
    append(orEmpty(profile.gameArgs));
    return command;
}

}  // namespace

// An empty value tells Wine not to load the DLL at all. These are the lowest layer, so a recipe or
// profile can bring one back by naming it. The map is made once on first use and shared by
// reference.
const std::map<std::string, std::string>& baseDllOverrides() {
    static const std::map<std::string, std::string> overrides{
        {"winemenubuilder.exe", ""},   {"mscoree", ""}, {"mshtml", ""}, {"gameoverlayrenderer", ""},
        {"gameoverlayrenderer64", ""},
    };
    return overrides;
}

LaunchPlan plan(const Recipe& recipe, const GameLayout& layout, const EngineInstall& engine,
                const std::vector<InstalledComponent>& components, const DisplayTarget& display,
                const LaunchOptions& options, const Environment& hostEnvironment) {
    const std::optional<std::string>& profileID = options.graphicsProfileID;
    const std::optional<std::string>& presetID = options.displayPresetID;
    // The lookup runs only when an id is set, because an empty optional must not be dereferenced.
    // Without an id the null pointer is ignored and chosen() takes the default.
    Recipe::GraphicsProfile profile = chosen(profileID, recipe.defaultGraphicsProfile(),
                                             profileID ? recipe.graphicsProfile(*profileID) : nullptr, "Grafikprofil");
    Recipe::DisplayPreset preset = chosen(presetID, recipe.defaultDisplayPreset(),
                                          presetID ? recipe.displayPreset(*presetID) : nullptr, "Anzeige-Preset");

    // The host's home feeds only the "host.*" and "crossover.bottles" variables; Wine's own HOME
    // is the layout's folder.
    auto home = hostEnvironment.find("HOME");
    Variables variables = baseVariables(recipe, layout, engine, options.windowsUser,
                                        home != hostEnvironment.end() ? home->second : text(Folders::home()));
    addPlanVariables(variables, profile, preset, components, engine, display);

    Environment environment = baseEnvironment(layout, engine, options, hostEnvironment);
    environment["WINEDLLOVERRIDES"] = dllOverrides(recipe, profile);
    environment["WINEDLLPATH"] = dllPath(profile, engine, variables);
    // Keeps the order of the installed list, not that of the profile. That each wanted component
    // exists was already checked by addPlanVariables().
    std::vector<InstalledComponent> selected;
    std::copy_if(components.begin(), components.end(), std::back_inserter(selected), [&](const InstalledComponent& c) {
        return std::find(profile.components.begin(), profile.components.end(), c.manifest.ref()) !=
               profile.components.end();
    });
    // Comes after the fixed settings and before the recipe, so the runtime can replace the former
    // and the recipe can replace the runtime's values.
    for (auto& [key, value] : RuntimeComposer::environment(selected, engine))
        set(environment, key, std::move(value));
    addRecipeEnvironment(environment, recipe.env, variables);
    // The profile follows the recipe, so for a key set in both the profile's value stays.
    addRecipeEnvironment(environment, profile.env, variables);
    if (std::optional<std::string> arguments = childArguments(recipe, profile))
        environment["KLT_CHILD_ARGS"] = *arguments;
    environment["KLT_APP_BUNDLES"] = appBundles(recipe, layout);
    // This key is only input for appBundles(). The recipe step copied it along with the rest, so
    // it is taken out again before Wine sees it.
    environment.erase("KLT_APP_BUNDLE_EXTRA");

    LaunchPlan plan;
    // The registry, actions and command are made first because they read the profile and preset
    // and may change the environment, all of which are moved from further down.
    plan.registry = registryEntries(recipe, layout, preset, display, environment);
    plan.prelaunchActions = prelaunchActions(recipe, profile, preset);
    plan.storeCommand = storeCommand(recipe, layout, profile);
    plan.recipeID = recipe.id;
    plan.engine = engine;
    plan.environment = std::move(environment);
    plan.variables = std::move(variables);
    plan.workingDirectory = layout.driveC();
    plan.graphicsProfile = std::move(profile);
    plan.displayPreset = std::move(preset);
    plan.gameProcess = recipe.launch.gameProcess;
    plan.focusProcesses = orEmpty(recipe.launch.focusProcesses);
    return plan;
}

// Collects the variables that follow from folders, store and Windows user. Nothing here depends on
// the display, profile or preset; addPlanVariables() adds those.
Variables baseVariables(const Recipe& recipe, const GameLayout& layout, const EngineInstall& engine,
                        const std::string& windowsUser, const std::string& hostHome) {
    std::string driveC = text(layout.driveC());
    std::string profile = driveC + "/users/" + windowsUser;
    std::string steam = driveC + "/Program Files (x86)/Steam";

    // Starts with the library inside the prefix and replaces it only when the Steam adapter
    // locates another one, so gameDir below follows the game to an external library.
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
    // May be handed nothing, in which case text that needs gameDir cannot be resolved, instead of
    // pointing at a wrong folder.
    variables.set("gameDir", gameDir);
    // Merged last, so a recipe can redefine any of the variables above.
    if (recipe.vars)
        variables.merge(*recipe.vars);
    return variables;
}

}  // namespace klt::LaunchPlanner

namespace klt {

// Joins a base that is already in Windows form with a relative path from the recipe. With the
// folder "Foo" and the executable "bin/foo.exe", Steam gives "C:\Program Files
// (x86)\Steam\steamapps\common\Foo\bin\foo.exe" and Battle.net "C:\Program Files
// (x86)\Foo\bin\foo.exe". Without a layout no external library is looked up.
std::optional<std::string> gameExecutableWindowsPath(const Recipe& recipe, const std::optional<GameLayout>& layout) {
    std::string relative = recipe.store.installFolder + "/" + recipe.store.executable;
    std::string base;
    if (recipe.store.kind == StoreKind::steam) {
        relative = "steamapps/common/" + relative;
        base = R"(C:\Program Files (x86)\Steam\)";
        if (layout)
            if (std::optional<ExternalLibrary> library = SteamAdapter::location(recipe, *layout).library())
                base = library->windowsSteamLibrary() + "\\";
    } else if (recipe.store.kind == StoreKind::battlenet) {
        base = R"(C:\Program Files (x86)\)";
    } else {
        return std::nullopt;
    }
    // Runs after the Steam part was put in front, so that its slashes are turned too.
    std::replace(relative.begin(), relative.end(), '/', '\\');
    return base + relative;
}

}  // namespace klt
