/*
 * Decides whether this build can use a catalog entry or recipe by funnelling each overload into
 * the six-argument check, which compares nothing but its arguments. The shorter overloads fill in
 * this build's version, its name set and schema 1. The version and the set are function-local
 * statics, built on the first call and handed out by reference afterwards.
 */
#include "CatalogKit/Capabilities.h"

#include "CatalogKit/CatalogModels.h"

#include <algorithm>

namespace klt::Capabilities {

const SemVer& appVersion() {
    static const SemVer version = *SemVer::parse("0.1.8");
    return version;
}

const std::unordered_set<std::string>& supported() {
    static const std::unordered_set<std::string> names = {
        "store.steam",
        "store.battlenet",
        "dep.ubisoft",
        "action.download",
        "action.downloadUnpinned",
        "action.run",
        "action.waitForFile",
        "action.waitForProcessExit",
        "action.registry",
        "action.json",
        "action.yaml",
        "action.ini",
        "action.text",
        "action.copy",
        "action.symlink",
        "action.importExisting",
        "action.store",
        "prefix.windowsFonts",
        "display.retina",
        "display.mainDisplaySwitch",
        "display.dpiOptOut",
        "launch.profileArgs",
        "launch.dismissDialogs",
        "graphics.d3dmetal",
        "graphics.dxmt",
        "graphics.dxvk",
        "controller.none",
        "controller.passthrough",
        "measure.logScanner",
    };
    return names;
}

Verdict check(int64_t schemaVersion, const SemVer& minAppVersion, const std::vector<std::string>& required,
              const SemVer& appVersion, const std::unordered_set<std::string>& supported, int64_t maxSchema) {
    if (schemaVersion > maxSchema)
        return UnsupportedSchema{schemaVersion};
    // Missing names are gathered before the version test so that an outdated build reports both in
    // one verdict. A name required twice and not supported is listed twice.
    std::vector<std::string> missing;
    std::copy_if(required.begin(), required.end(), std::back_inserter(missing),
                 [&](const std::string& name) { return !supported.contains(name); });
    std::stable_sort(missing.begin(), missing.end());
    // The minimum itself is enough: if it is 0.1.8, version 0.1.8 passes and 0.1.7 needs an
    // update, even with no name missing.
    if (appVersion < minAppVersion)
        return NeedsAppUpdate{minAppVersion, std::move(missing)};
    // An empty minVersion tells the caller that the version is high enough and only names are
    // lacking.
    if (!missing.empty())
        return NeedsAppUpdate{std::nullopt, std::move(missing)};
    return Ok{};
}

Verdict check(int64_t schemaVersion, const SemVer& minAppVersion, const std::vector<std::string>& required) {
    return check(schemaVersion, minAppVersion, required, appVersion(), supported(), 1);
}

Verdict check(const GameEntry& entry) {
    return check(entry.schemaVersion, entry.minAppVersion, entry.requiredCapabilities);
}

}  // namespace klt::Capabilities
