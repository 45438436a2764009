/*
 * Checks how a required schema, a minimum app version and a list of capability names become one
 * verdict: fine, app update needed, or schema not supported. Some tests rely on the values built
 * into this app, others pass their own version, set and highest schema.
 */
#include "CatalogKit/Capabilities.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

using Capabilities::NeedsAppUpdate;
using Capabilities::Ok;
using Capabilities::UnsupportedSchema;
using Capabilities::Verdict;

// Dereferences the result unchecked, so the text must be a valid version.
SemVer version(std::string_view text) {
    return *SemVer::parse(text);
}

// Makes a verdict readable in a failed comparison. No minimum version and the missing names a and
// b give "needsAppUpdate(-; a b)"; order and duplicates stay visible.
std::string describe(const Verdict& verdict) {
    if (auto* update = std::get_if<NeedsAppUpdate>(&verdict)) {
        std::string text = "needsAppUpdate(" + (update->minVersion ? update->minVersion->description() : "-") + ";";
        for (const std::string& name : update->missing)
            text += " " + name;
        return text + ")";
    }
    if (auto* schema = std::get_if<UnsupportedSchema>(&verdict))
        return "unsupportedSchema(" + std::to_string(schema->schemaVersion) + ")";
    return "ok";
}

// Pins the build's own values: a new app version or an added capability has to be entered here
// too.
TEST(CapabilitiesTest, BuildConstants) {
    EXPECT_EQ(Capabilities::appVersion(), version("0.1.8"));
    EXPECT_EQ(Capabilities::supported().size(), 29u);
    for (const char* name : {"store.steam", "dep.ubisoft", "action.downloadUnpinned", "prefix.windowsFonts",
                             "launch.dismissDialogs", "graphics.dxvk", "measure.logScanner"})
        EXPECT_TRUE(Capabilities::supported().contains(name)) << name;
}

TEST(CapabilitiesTest, VerdictsAgainstThisBuild) {
    struct Case {
        int64_t schema;
        const char* minVersion;
        std::vector<std::string> required;
        Verdict expected;
    };
    // Schema 1 and anything below it pass, even -3. Schema 2 is refused before version and names
    // are looked at. The verdict carries the minimum version only if the app is older, so "0.1"
    // leaves it empty while names are missing. Missing names come sorted with duplicates kept, and
    // they match only as a whole and in the same case.
    const Case cases[] = {
        {1, "0.1", {"graphics.dxvk", "action.download"}, Ok{}},
        {1, "0.1.8", {}, Ok{}},
        {1, "0.1.8.0", {}, Ok{}},
        {0, "0.0.1", {}, Ok{}},
        {-3, "0.1", {}, Ok{}},
        {1, "0.1.9", {"store.steam"}, NeedsAppUpdate{version("0.1.9"), {}}},
        {1,
         "9.0",
         {"zz.later", "aa.earlier", "zz.later"},
         NeedsAppUpdate{version("9.0"), {"aa.earlier", "zz.later", "zz.later"}}},
        {1,
         "0.1",
         {"zz.later", "store.steam", "aa.earlier", "zz.later"},
         NeedsAppUpdate{std::nullopt, {"aa.earlier", "zz.later", "zz.later"}}},
        {1, "0.1", {"Store.steam", "store.Steam"}, NeedsAppUpdate{std::nullopt, {"Store.steam", "store.Steam"}}},
        {1, "0.1", {"store.steamX", "store.steam"}, NeedsAppUpdate{std::nullopt, {"store.steamX"}}},
        {2, "9.0", {"zz.later"}, UnsupportedSchema{2}},
        {2, "0.1", {}, UnsupportedSchema{2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(Capabilities::check(c.schema, version(c.minVersion), c.required)), describe(c.expected))
            << c.schema << " " << c.minVersion;
}

// Independent of the build: schema 3 is still allowed with a maximum of 3, schema 4 is not. App
// 1.9.9 is older than 2, so version and missing name are reported together.
TEST(CapabilitiesTest, ExplicitAppVersionSupportedSetAndMaxSchema) {
    std::unordered_set<std::string> supported = {"a.one"};
    EXPECT_EQ(Capabilities::check(3, version("1.0"), {"a.one"}, version("1.0"), supported, 3), Verdict(Ok{}));
    EXPECT_EQ(Capabilities::check(4, version("1.0"), {}, version("1.0"), supported, 3), Verdict(UnsupportedSchema{4}));
    EXPECT_EQ(Capabilities::check(1, version("2"), {"a.two"}, version("1.9.9"), supported, 1),
              Verdict(NeedsAppUpdate{version("2"), {"a.two"}}));
}

// Versions compare by value, so 1.0 equals 1.0.0, while missing names compare as a list in which
// order and repetition count.
TEST(CapabilitiesTest, VerdictEquality) {
    EXPECT_EQ(Verdict(NeedsAppUpdate{version("1.0"), {}}), Verdict(NeedsAppUpdate{version("1.0.0"), {}}));
    EXPECT_NE(Verdict(NeedsAppUpdate{version("1.0"), {}}), Verdict(NeedsAppUpdate{std::nullopt, {}}));
    EXPECT_NE(Verdict(NeedsAppUpdate{std::nullopt, {"a", "b"}}), Verdict(NeedsAppUpdate{std::nullopt, {"b", "a"}}));
    EXPECT_NE(Verdict(NeedsAppUpdate{std::nullopt, {"a"}}), Verdict(NeedsAppUpdate{std::nullopt, {"a", "a"}}));
    EXPECT_NE(Verdict(UnsupportedSchema{2}), Verdict(UnsupportedSchema{3}));
    EXPECT_NE(Verdict(Ok{}), Verdict(UnsupportedSchema{2}));
}

}  // namespace
}  // namespace klt
