/*
 * Produces recipe JSON by pasting the fields of RecipeText into a fixed text.
 */
#include "Support/RecipeText.h"

namespace klt::test {

// Values go in verbatim, so quotes and backslashes must arrive already escaped. launchExtra lands
// inside the "launch" object and extra before the final brace, hence their leading commas.
std::string RecipeText::json() const {
    return R"({"schemaVersion": 1, "id": ")" + id + R"(", "version": )" + std::to_string(version) + R"(, "title": ")" +
           title +
           R"(", "minAppVersion": "0.1", "requiredCapabilities": [],
      "store": {"kind": ")" +
           kind + R"(", "appId": ")" + appId + R"(", "installFolder": ")" + installFolder + R"(", "executable": ")" +
           executable + R"("},
      "engine": "wine@9", "prefix": {"arch": "win64", "windowsVersion": "win10"},
      "graphicsProfiles": [], "displayPresets": [], "setup": [],
      "launch": {"via": ")" +
           via + R"(", "gameProcess": ")" + gameProcess + "\"" + launchExtra + R"(},
      "controller": {"mode": "none"})" +
           extra + "}";
}

}  // namespace klt::test
