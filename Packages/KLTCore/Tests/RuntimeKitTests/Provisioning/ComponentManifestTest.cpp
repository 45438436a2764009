/*
 * Pins down the JSON form of a component manifest in both directions. Whole manifests go through
 * save and load in a temporary folder, while single strings go through JSONCoding directly, so the
 * rules on names and paths are tested without touching the disk. The saved text is compared
 * exactly, since load has to read back what save wrote.
 */
#include "RuntimeKit/Provisioning/ComponentManifest.h"

#include "KLTFoundation/JSONCoding.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

TEST(ComponentManifestTest, SavesPrettySortedWithSlashesAsIsAndLoadsBack) {
    test::TempFolder temp;
    ComponentManifest manifest{"dxmt",
                               "0.6",
                               "MIT",
                               {{"x64/d3d11.dll", "lib/wine/x86_64-windows/d3d11.dll"}},
                               std::map<std::string, std::string>{{"DXMT_PATH", "${component}/x64"}}};
    manifest.save(temp.path());

    // The comparison covers key order, indentation, unescaped slashes and the missing final
    // newline, so a change to any of these breaks the test even if the JSON stays equivalent.
    std::string text = test::readFile(temp / "component.json");
    EXPECT_EQ(text, R"({
  "env" : {
    "DXMT_PATH" : "${component}/x64"
  },
  "id" : "dxmt",
  "license" : "MIT",
  "overlay" : [
    {
      "from" : "x64/d3d11.dll",
      "to" : "lib/wine/x86_64-windows/d3d11.dll"
    }
  ],
  "version" : "0.6"
})");
    EXPECT_EQ(ComponentManifest::load(temp.path()), manifest);
    EXPECT_EQ(manifest.ref(), "dxmt@0.6");
}

TEST(ComponentManifestTest, AbsentOptionalsAreLeftOutAndNullMeansAbsent) {
    ComponentManifest bare{"a", "1", std::nullopt, {}, std::nullopt};
    // Absent optionals vanish, but an empty overlay is still written as [], because decoding
    // refuses a manifest without that key.
    EXPECT_EQ(JSONCoding::encode(bare), R"({"id":"a","version":"1","overlay":[]})");

    auto decoded = JSONCoding::decode<ComponentManifest>(
        R"({"id":"a","version":"1","license":null,"env":null,"overlay":[],"unknown":true})");
    EXPECT_EQ(decoded, bare);
}

TEST(ComponentManifestTest, RefusesUnsafeNamesAndPaths) {
    // For example, "lib/../../y" starts inside lib, yet its second ".." climbs above the root, so
    // a relative path alone is not enough. The last case lacks the overlay key.
    const char* cases[] = {
        R"({"id":"a","version":"3/arm","overlay":[]})",
        R"({"id":"../a","version":"1","overlay":[]})",
        R"({"id":".a","version":"1","overlay":[]})",
        R"({"id":"a","version":"1","overlay":[{"from":"../x","to":"lib"}]})",
        R"({"id":"a","version":"1","overlay":[{"from":"x","to":"/usr/lib"}]})",
        R"({"id":"a","version":"1","overlay":[{"from":"x","to":"lib/../../y"}]})",
        R"({"id":"a","version":"1"})",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        EXPECT_THROW(JSONCoding::decode<ComponentManifest>(json), DecodingError);
    }
    try {
        JSONCoding::decode<ComponentManifest>(R"({"id":"a","version":"1","overlay":[{"from":"../x","to":"lib"}]})");
        ADD_FAILURE() << "decoded";
    } catch (const DecodingError& error) {
        // The error path gives the index and key, so a bad entry can be found in a long overlay.
        EXPECT_EQ(error.path(), "overlay[0].from");
        EXPECT_NE(std::string(error.what()).find("„../x“"), std::string::npos) << error.what();
    }
}

TEST(ComponentManifestTest, LoadFailsForAMissingFile) {
    test::TempFolder temp;
    EXPECT_THAT([&] { ComponentManifest::load(temp.path()); }, ThrowsMessage<Error>(HasSubstr("component.json")));
}

}  // namespace
}  // namespace klt
