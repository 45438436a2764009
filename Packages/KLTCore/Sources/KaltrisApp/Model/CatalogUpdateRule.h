#pragma once

#include "KLTFoundation/Date.h"
#include "RuntimeKit/Provisioning/CatalogClient.h"

#include <optional>
#include <string>

namespace klt {

// When the app fetches the catalog by itself, and from where.
namespace CatalogUpdateRule {

// Six hours; a catalog exactly this old is still fresh.
inline constexpr double maxAgeSeconds = 21600;

// No last update, or one more than six hours before `now`.
bool isStale(const CatalogClient::State& state, Date now);

// At start: with no games, with a stale catalog, or with one last loaded from
// anything but a web server (a local folder is read afresh at every start).
bool shouldUpdateAtStart(bool hasGames, const CatalogClient::State& state, Date now);

// The stored "catalogURL" when it is text that parses as a URL, else the default base URL.
std::string catalogURL(const std::optional<std::string>& stored);

// "Katalog konnte nicht geladen werden (<host, else path>): <error>".
std::string failureText(const std::string& url, const std::string& error);

}  // namespace CatalogUpdateRule

}  // namespace klt
