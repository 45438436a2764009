/*
 * Checks the rules for refreshing the catalog: when a stored state counts as stale, whether the
 * app updates at start, which base URL applies and how a failed update reads. Each test calls
 * CatalogUpdateRule's static functions with plain values and compares the result. Times are
 * offsets from a fixed `now`, so ages are exact to the second.
 */
#include "KaltrisApp/Model/CatalogUpdateRule.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

TEST(CatalogUpdateRuleTest, StaleAfterMoreThanSixHours) {
    const Date now{2'000'000'000};
    // Ages are in seconds. Six hours are 21600, and that exact age is still fresh; 21601 is the
    // first stale one. No date at all counts as stale, and -100, an update dated in the future,
    // does not.
    const std::pair<std::optional<double>, bool> cases[] = {
        {std::nullopt, true}, {0, false}, {21599, false}, {21600, false}, {21601, true}, {-100, false},
    };
    for (const auto& [age, stale] : cases) {
        CatalogClient::State state;
        if (age)
            state.lastUpdate = now - Date::Span(*age);
        EXPECT_EQ(CatalogUpdateRule::isStale(state, now), stale) << age.value_or(-1);
    }
}

TEST(CatalogUpdateRuleTest, UpdatesAtStartWithoutGamesWhenStaleOrLoadedFromAFolder) {
    const Date now{2'000'000'000};
    const CatalogClient::State fresh{1, now - Date::Span(60), std::string("https://catalog.example.org/")};
    CatalogClient::State stale = fresh;
    stale.lastUpdate = now - Date::Span(21601);
    CatalogClient::State folder = fresh;
    folder.source = "file:///srv/catalog/";
    CatalogClient::State noSource = fresh;
    noSource.source = std::nullopt;
    CatalogClient::State plainHttp = fresh;
    plainHttp.source = "http://localhost:8080/";
    struct Case {
        bool hasGames;
        CatalogClient::State state;
        bool expected;
    };
    // Having no games is enough to update a fresh catalog. With games present, a fresh state still
    // updates when its source is a file URL or absent, while plain http counts as remote and waits
    // for staleness.
    const Case cases[] = {
        {true, fresh, false}, {false, fresh, true},   {true, stale, true},
        {true, folder, true}, {true, noSource, true}, {true, plainHttp, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CatalogUpdateRule::shouldUpdateAtStart(c.hasGames, c.state, now), c.expected)
            << c.hasGames << " " << c.state.source.value_or("(none)");
}

TEST(CatalogUpdateRuleTest, StoredURLOnlyWhenItParses) {
    const std::string fallback = CatalogClient::defaultBaseURL();
    EXPECT_EQ(CatalogUpdateRule::catalogURL(std::nullopt), fallback);
    // An empty string counts as nothing stored, like std::nullopt.
    EXPECT_EQ(CatalogUpdateRule::catalogURL(std::string()), fallback);
    EXPECT_EQ(CatalogUpdateRule::catalogURL(std::string("not a url")), fallback);
    EXPECT_EQ(CatalogUpdateRule::catalogURL(std::string("https://mirror.example.org/k/")),
              "https://mirror.example.org/k/");
    EXPECT_EQ(CatalogUpdateRule::catalogURL(std::string("file:///srv/catalog/")), "file:///srv/catalog/");
}

TEST(CatalogUpdateRuleTest, FailureNamesTheHostElseTheFolder) {
    EXPECT_EQ(CatalogUpdateRule::failureText("https://catalog.example.org/x/", "HTTP 500"),
              "Katalog konnte nicht geladen werden (catalog.example.org): HTTP 500");
    // A file URL with three slashes has no host, so the text names its path instead,
    // percent-decoded: `my%20catalog` reads as `my catalog`.
    EXPECT_EQ(CatalogUpdateRule::failureText("file:///srv/my%20catalog/", "fehlt"),
              "Katalog konnte nicht geladen werden (/srv/my catalog/): fehlt");
}

}  // namespace
}  // namespace klt
