/*
 * Decides when the catalog is fetched at start, from which URL, and how a failure reads.
 */
#include "KaltrisApp/Model/CatalogUpdateRule.h"

#include "Platform/Url.h"

namespace klt::CatalogUpdateRule {

bool isStale(const CatalogClient::State& state, Date now) {
    // An age of 21600 s is not stale, 21601 s is.
    return !state.lastUpdate || (now - *state.lastUpdate).count() > maxAgeSeconds;
}

bool shouldUpdateAtStart(bool hasGames, const CatalogClient::State& state, Date now) {
    if (!hasGames || isStale(state, now))
        return true;
    // A missing source reads as empty text and so leads to an update too.
    return !state.source.value_or("").starts_with("http");
}

std::string catalogURL(const std::optional<std::string>& stored) {
    if (stored && Url::isValid(*stored))
        return *stored;
    return CatalogClient::defaultBaseURL();
}

std::string failureText(const std::string& url, const std::string& error) {
    std::string place = Url::host(url).value_or("");
    // A file URL has no host.
    if (place.empty())
        place = Url::filePath(url).value_or(std::filesystem::path(url)).string();
    return "Katalog konnte nicht geladen werden (" + place + "): " + error;
}

}  // namespace klt::CatalogUpdateRule
