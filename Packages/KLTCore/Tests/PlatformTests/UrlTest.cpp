/*
 * Pins down the text that the Url functions produce for web and file URLs: resolving references,
 * taking a URL apart, appending a component and converting to and from paths. Results are compared
 * as exact strings, so slashes, letter case and escapes all count. Input that is no usable URL
 * gives nullopt.
 */
#include "Platform/Url.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

TEST(UrlTest, ReferencesResolveInsideTheBaseFolder) {
    struct Case {
        std::string base, reference, expected;
    };
    // Whether the base ends in a slash decides what is replaced: games/a.aar is added below
    // catalog/, but takes the place of index.json. "../other/b.aar" first drops catalog, giving
    // /other/b.aar. A reference with its own scheme ignores the base, and file results are always
    // written with three slashes, even from "file:/".
    const std::vector<Case> cases{
        {"https://cdn.example/catalog/", "games/a.aar", "https://cdn.example/catalog/games/a.aar"},
        {"https://cdn.example/catalog/", "../other/b.aar", "https://cdn.example/other/b.aar"},
        {"https://cdn.example/catalog/", "/root.aar", "https://cdn.example/root.aar"},
        {"https://cdn.example/catalog/", "https://mirror.example/x.aar", "https://mirror.example/x.aar"},
        {"https://cdn.example/catalog/index.json", "games/a.aar", "https://cdn.example/catalog/games/a.aar"},
        {"file:///srv/catalog/", "games/a.aar", "file:///srv/catalog/games/a.aar"},
        // An empty reference is the base itself, a fragment replaces the base's.
        {"https://cdn.example/catalog/index.json", "", "https://cdn.example/catalog/index.json"},
        {"https://cdn.example/catalog/index.json?v=2#top", "", "https://cdn.example/catalog/index.json?v=2"},
        {"https://cdn.example/catalog/index.json?v=2", "#games", "https://cdn.example/catalog/index.json?v=2#games"},
        {"file:///srv/index.json", "", "file:///srv/index.json"},
        // File URLs whose path becomes the root, written without "//" or with it.
        {"file:/index.json", "", "file:///index.json"},
        {"file:/index.json", "#top", "file:///index.json#top"},
        {"file:/index.json", "/", "file:///"},
        {"file:///srv/catalog/", "../..", "file:///"},
        {"file:///", "games/a.aar", "file:///games/a.aar"},
        {"file:/srv/catalog/", "a.aar", "file:///srv/catalog/a.aar"},
        {"file:/", "a.aar", "file:///a.aar"},
        {"FILE:/", "", "file:///"},
        {"file:///", "file:/", "file:///"},
        {"https://cdn.example/", "file:/", "file:///"},
        {"file:///srv/catalog/", "a.aar?v=3#x", "file:///srv/catalog/a.aar?v=3#x"},
        {"file:///srv/index.json?v=2", "#top", "file:///srv/index.json?v=2#top"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Url::resolve(c.base, c.reference), c.expected) << c.base << " + " << c.reference;
    }
    // A base without a scheme gives nothing to resolve against.
    EXPECT_EQ(Url::resolve("not a url", "x"), std::nullopt);
    // A file URL needs an absolute path.
    for (const std::string relative : {"file:catalog", "file:srv/catalog/"}) {
        EXPECT_FALSE(Url::isValid(relative)) << relative;
        EXPECT_EQ(Url::resolve(relative, "a.aar"), std::nullopt) << relative;
        // The reference is complete by itself, yet a base that is not valid still spoils the
        // result.
        EXPECT_EQ(Url::resolve(relative, "file:///srv/a.aar"), std::nullopt) << relative;
        EXPECT_EQ(Url::filePath(relative), std::nullopt) << relative;
    }
    // The same rule holds for the reference, even when the base is fine.
    EXPECT_EQ(Url::resolve("https://cdn.example/", "file:catalog"), std::nullopt);
}

TEST(UrlTest, PartsOfAUrl) {
    // The scheme is returned in lower case, so callers can compare it directly.
    EXPECT_EQ(Url::scheme("HTTPS://cdn.example/x"), "https");
    EXPECT_EQ(Url::scheme("/just/a/path"), std::nullopt);
    EXPECT_TRUE(Url::isFile("file:///srv/x"));
    EXPECT_FALSE(Url::isFile("http://srv/x"));
    // User name and port are not part of the host.
    EXPECT_EQ(Url::host("https://user@catalog.example:8443/a/"), "catalog.example");
    EXPECT_EQ(Url::host("file:///srv/x"), std::nullopt);
    EXPECT_EQ(Url::host("/just/a/path"), std::nullopt);
    // The query is cut off and the escapes are decoded, which makes this a name for display or
    // disk and not a piece of URL.
    EXPECT_EQ(Url::lastPathComponent("https://cdn.example/games/Big%20Game.aar?x=1"), "Big Game.aar");
    // A trailing slash does not produce an empty name.
    EXPECT_EQ(Url::lastPathComponent("https://cdn.example/catalog/"), "catalog");
    // A URL without a path is treated as pointing to the root.
    EXPECT_EQ(Url::lastPathComponent("https://cdn.example"), "/");
}

TEST(UrlTest, AppendingAComponentAddsOneSlashAndEncodes) {
    EXPECT_EQ(Url::appendingPathComponent("https://cdn.example/catalog", "index.json"),
              "https://cdn.example/catalog/index.json");
    EXPECT_EQ(Url::appendingPathComponent("https://cdn.example/catalog/", "index.json"),
              "https://cdn.example/catalog/index.json");
    // The question mark has to be escaped, or the rest of the name would become a query. The hex
    // digits are lower case here, unlike those fromPath gives below.
    EXPECT_EQ(Url::appendingPathComponent("https://cdn.example", "a b?.json"), "https://cdn.example/a%20b%3f.json");
    // The component joins the path, so it goes in front of the query, which is kept.
    EXPECT_EQ(Url::appendingPathComponent("https://cdn.example/c?token=1", "index.json"),
              "https://cdn.example/c/index.json?token=1");
}

TEST(UrlTest, FileUrlsAndPathsConvertBothWays) {
    // The flag marks a folder and adds the closing slash. The letter ä becomes %C3%A4, its two
    // UTF-8 bytes.
    const std::string url = Url::fromPath("/srv/my catalog/ä", true);
    EXPECT_EQ(url, "file:///srv/my%20catalog/%C3%A4/");
    // The slash survives the way back, so the expected path needs one too.
    EXPECT_EQ(Url::filePath(url), std::filesystem::path("/srv/my catalog/ä/"));
    EXPECT_EQ(Url::fromPath("/srv/index.json", false), "file:///srv/index.json");
    EXPECT_EQ(Url::filePath("https://cdn.example/x"), std::nullopt);
}

}  // namespace
}  // namespace klt
