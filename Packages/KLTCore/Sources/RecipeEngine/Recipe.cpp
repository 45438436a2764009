/*
 * Converts a game's recipe between JSON and plain records, and picks a graphics profile or display
 * preset from the result. Loading reads the document and hands it to the decoder for the whole
 * recipe, which reaches the nested decoders through its typed fields. Names and paths that end up
 * on disk are checked right after they are read, so a refused one stops decoding at that field.
 * The encoders mirror the decoders key by key, and the selection methods at the end only read an
 * already filled recipe.
 */
#include "RecipeEngine/Recipe.h"

#include "KLTFoundation/JSONCoding.h"
#include "KLTFoundation/SafeName.h"
#include "Platform/Files.h"

#include <algorithm>

namespace klt {

namespace {

using JSONDecoding::Object;

// First marked default, else first, else nothing.
template <class Choice>
std::optional<Choice> defaultPick(const std::vector<Choice>& choices) {
    // An absent optional compares unequal to true, so a missing "default" and an explicit false
    // both count as unmarked. With marks {absent, true, true} the second entry is picked.
    auto marked = std::find_if(choices.begin(), choices.end(), [](const Choice& c) { return c.isDefault == true; });
    if (marked != choices.end())
        return *marked;
    // This check must come before front(), which is undefined on an empty vector.
    if (choices.empty())
        return std::nullopt;
    return choices.front();
}

// The pointer goes into the caller's vector: it is null when no id matches, and it dangles once
// that vector is changed or destroyed. Of entries with the same id only the first can be reached.
template <class Choice>
const Choice* firstWithID(const std::vector<Choice>& choices, std::string_view id) {
    auto found = std::find_if(choices.begin(), choices.end(), [&](const Choice& c) { return c.id == id; });
    return found == choices.end() ? nullptr : &*found;
}

}  // namespace

// ---- decoding ----

void decode(const JSONValue& json, Recipe::Assets& out) {
    // An empty object gives a record without URLs, which is not equal to absent assets.
    Object object(json);
    object.optional("hero", out.hero);
    object.optional("capsule", out.capsule);
    object.optional("logo", out.logo);
    object.optional("icon", out.icon);
}

void decode(const JSONValue& json, Recipe::Store& out) {
    Object object(json);
    object.required("kind", out.kind);
    // The check needs the decoded text, so it follows the read directly; kind and appId must each
    // be a single component, while the two paths below may have several.
    SafeName::requireDecodedComponent(out.kind, "kind", "Store-Art");
    object.required("appId", out.appId);
    SafeName::requireDecodedComponent(out.appId, "appId", "App-ID");
    object.required("installFolder", out.installFolder);
    SafeName::requireDecodedRelativePath(out.installFolder, "installFolder");
    object.required("executable", out.executable);
    SafeName::requireDecodedRelativePath(out.executable, "executable");
    // "requires" is a keyword in C++20, so the field has another name than its key; the encoder
    // has to write the same key.
    object.optional("requires", out.requirements);
    object.optional("installSize", out.installSize);
}

void decode(const JSONValue& json, Recipe::PrefixSpec& out) {
    Object object(json);
    object.required("arch", out.arch);
    object.required("windowsVersion", out.windowsVersion);
    object.optional("windowsFonts", out.windowsFonts);
}

// An absent env, dllOverrides or list stays distinct from an empty one: the two compare unequal,
// and only the empty one is written again by the encoder.
void decode(const JSONValue& json, Recipe::GraphicsProfile& out) {
    Object object(json);
    object.required("id", out.id);
    object.required("title", out.title);
    object.optional("default", out.isDefault);
    object.optional("status", out.status);
    object.required("components", out.components);
    object.optional("env", out.env);
    object.optional("dllOverrides", out.dllOverrides);
    object.optional("dllPaths", out.dllPaths);
    object.optional("patches", out.patches);
    object.optional("gameArgs", out.gameArgs);
}

void decode(const JSONValue& json, Recipe::DisplayPreset& out) {
    Object object(json);
    object.required("id", out.id);
    object.required("title", out.title);
    object.optional("default", out.isDefault);
    object.required("retina", out.retina);
    // The resolution stays text here; telling "native" from a size is left to whoever reads the
    // preset.
    object.required("resolution", out.resolution);
    object.optional("logPixels", out.logPixels);
    object.optional("patches", out.patches);
}

void decode(const JSONValue& json, Recipe::Launch& out) {
    Object object(json);
    // A launch way that no reader knows still passes decoding, because the text is not compared
    // with a list here.
    object.required("via", out.via);
    object.optional("storeArgs", out.storeArgs);
    object.optional("gameArgs", out.gameArgs);
    object.required("gameProcess", out.gameProcess);
    object.optional("focusProcesses", out.focusProcesses);
    object.optional("shutdownGraceSeconds", out.shutdownGraceSeconds);
    object.optional("relaunchGraceSeconds", out.relaunchGraceSeconds);
    object.optional("appCompatHighDPI", out.appCompatHighDPI);
    object.optional("dismissDialogs", out.dismissDialogs);
}

void decode(const JSONValue& json, Recipe::Controller& out) {
    Object object(json);
    object.required("mode", out.mode);
    object.optional("profile", out.profile);
}

void decode(const JSONValue& json, Recipe::Measurement::Pattern& out) {
    Object object(json);
    object.required("name", out.name);
    // The name heads a column of "metrics.csv", which has no quoting.
    if (out.name.find_first_of(",\"\r\n") != std::string::npos) {
        DecodingError refused = DecodingError::dataCorrupted(
            "Ungültiger Mustername „" + out.name + "“: Komma, Anführungszeichen und Zeilenumbrüche sind nicht erlaubt");
        // The error is made here and not inside a field read, so the key has to be put on it by
        // hand to show where the name stands.
        refused.prependKey("name");
        throw refused;
    }
    // The expression is stored as text only, so a malformed one does not fail here but where it is
    // compiled.
    object.required("regex", out.regex);
    object.optional("warnPerMinute", out.warnPerMinute);
}

void decode(const JSONValue& json, Recipe::Measurement& out) {
    Object object(json);
    object.required("process", out.process);
    object.optional("logGlob", out.logGlob);
    // The list's elements go through the pattern decoder above, so one refused name makes the
    // decoding of a present measurement fail, although the whole section may be left out.
    object.optional("patterns", out.patterns);
}

// Fields are written into out one after another, so an exception leaves it partly filled; load
// avoids handing out such a recipe by returning only after success.
void decode(const JSONValue& json, Recipe& out) {
    Object object(json);
    // The number is only stored; decoding does not compare it, nor minAppVersion below, with
    // anything.
    object.required("schemaVersion", out.schemaVersion);
    object.required("id", out.id);
    SafeName::requireDecodedComponent(out.id, "id", "Rezept-ID");
    object.required("version", out.version);
    object.required("title", out.title);
    object.optional("subtitle", out.subtitle);
    object.required("minAppVersion", out.minAppVersion);
    object.required("requiredCapabilities", out.requiredCapabilities);
    object.optional("assets", out.assets);
    object.required("store", out.store);
    object.required("engine", out.engine);
    object.required("prefix", out.prefix);
    object.optional("vars", out.vars);
    object.optional("env", out.env);
    object.optional("dllOverrides", out.dllOverrides);
    // Both lists must be present but may be empty, in which case the default pick gives nothing.
    // Repeated ids and several default marks are accepted too and settled by order.
    object.required("graphicsProfiles", out.graphicsProfiles);
    object.required("displayPresets", out.displayPresets);
    object.required("setup", out.setup);
    object.optional("preLaunch", out.preLaunch);
    object.required("launch", out.launch);
    object.required("controller", out.controller);
    object.optional("measurement", out.measurement);
}

// ---- encoding ----

JSONValue encode(const Recipe::Assets& assets) {
    return JSONEncoding::Object()
        .add("hero", assets.hero)
        .add("capsule", assets.capsule)
        .add("logo", assets.logo)
        .add("icon", assets.icon)
        .take();
}

// Names and paths are not checked on the way out, so a record changed in memory to hold a refused
// name encodes, but decoding it again throws.
JSONValue encode(const Recipe::Store& store) {
    return JSONEncoding::Object()
        .add("kind", store.kind)
        .add("appId", store.appId)
        .add("installFolder", store.installFolder)
        .add("executable", store.executable)
        .add("requires", store.requirements)
        .add("installSize", store.installSize)
        .take();
}

JSONValue encode(const Recipe::PrefixSpec& prefix) {
    return JSONEncoding::Object()
        .add("arch", prefix.arch)
        .add("windowsVersion", prefix.windowsVersion)
        .add("windowsFonts", prefix.windowsFonts)
        .take();
}

// A false "default" is written while an absent one is left out, so a round trip keeps the
// difference even though the default pick treats both alike.
JSONValue encode(const Recipe::GraphicsProfile& profile) {
    return JSONEncoding::Object()
        .add("id", profile.id)
        .add("title", profile.title)
        .add("default", profile.isDefault)
        .add("status", profile.status)
        .add("components", profile.components)
        .add("env", profile.env)
        .add("dllOverrides", profile.dllOverrides)
        .add("dllPaths", profile.dllPaths)
        .add("patches", profile.patches)
        .add("gameArgs", profile.gameArgs)
        .take();
}

// retina is a plain bool and therefore written even when false, as its decoder requires the key.
JSONValue encode(const Recipe::DisplayPreset& preset) {
    return JSONEncoding::Object()
        .add("id", preset.id)
        .add("title", preset.title)
        .add("default", preset.isDefault)
        .add("retina", preset.retina)
        .add("resolution", preset.resolution)
        .add("logPixels", preset.logPixels)
        .add("patches", preset.patches)
        .take();
}

JSONValue encode(const Recipe::Launch& launch) {
    return JSONEncoding::Object()
        .add("via", launch.via)
        .add("storeArgs", launch.storeArgs)
        .add("gameArgs", launch.gameArgs)
        .add("gameProcess", launch.gameProcess)
        .add("focusProcesses", launch.focusProcesses)
        .add("shutdownGraceSeconds", launch.shutdownGraceSeconds)
        .add("relaunchGraceSeconds", launch.relaunchGraceSeconds)
        .add("appCompatHighDPI", launch.appCompatHighDPI)
        .add("dismissDialogs", launch.dismissDialogs)
        .take();
}

JSONValue encode(const Recipe::Controller& controller) {
    return JSONEncoding::Object().add("mode", controller.mode).add("profile", controller.profile).take();
}

JSONValue encode(const Recipe::Measurement::Pattern& pattern) {
    return JSONEncoding::Object()
        .add("name", pattern.name)
        .add("regex", pattern.regex)
        .add("warnPerMinute", pattern.warnPerMinute)
        .take();
}

JSONValue encode(const Recipe::Measurement& measurement) {
    return JSONEncoding::Object()
        .add("process", measurement.process)
        .add("logGlob", measurement.logGlob)
        .add("patterns", measurement.patterns)
        .take();
}

// A field added to the decoder must be added here as well, or it is lost when a recipe is written
// and read again. Unknown keys of the source document are not kept in the record, so they do not
// reappear.
JSONValue encode(const Recipe& recipe) {
    return JSONEncoding::Object()
        .add("schemaVersion", recipe.schemaVersion)
        .add("id", recipe.id)
        .add("version", recipe.version)
        .add("title", recipe.title)
        .add("subtitle", recipe.subtitle)
        .add("minAppVersion", recipe.minAppVersion)
        .add("requiredCapabilities", recipe.requiredCapabilities)
        .add("assets", recipe.assets)
        .add("store", recipe.store)
        .add("engine", recipe.engine)
        .add("prefix", recipe.prefix)
        .add("vars", recipe.vars)
        .add("env", recipe.env)
        .add("dllOverrides", recipe.dllOverrides)
        .add("graphicsProfiles", recipe.graphicsProfiles)
        .add("displayPresets", recipe.displayPresets)
        .add("setup", recipe.setup)
        .add("preLaunch", recipe.preLaunch)
        .add("launch", recipe.launch)
        .add("controller", recipe.controller)
        .add("measurement", recipe.measurement)
        .take();
}

// ---- operations ----

Recipe Recipe::load(const std::filesystem::path& file) {
    return JSONCoding::decode<Recipe>(Files::readDocument(file));
}

// Gives a copy, so the result outlives the recipe and changing it leaves the recipe as it was.
std::optional<Recipe::GraphicsProfile> Recipe::defaultGraphicsProfile() const {
    return defaultPick(graphicsProfiles);
}

std::optional<Recipe::DisplayPreset> Recipe::defaultDisplayPreset() const {
    return defaultPick(displayPresets);
}

// Gives a pointer into this recipe, so the recipe must outlive it: calling this on the temporary
// returned by load leaves a dangling pointer after the statement.
const Recipe::GraphicsProfile* Recipe::graphicsProfile(std::string_view id) const {
    return firstWithID(graphicsProfiles, id);
}

const Recipe::DisplayPreset* Recipe::displayPreset(std::string_view id) const {
    return firstWithID(displayPresets, id);
}

}  // namespace klt
