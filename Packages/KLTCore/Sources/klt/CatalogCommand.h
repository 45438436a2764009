#pragma once

#include "RuntimeKit/Provisioning/CatalogClient.h"

#include <stop_token>
#include <string>
#include <vector>

// `klt catalog [url|ordner]`: brings the installed catalog up to date.
namespace klt::CatalogCommand {

// Updates from the first argument (a URL or a folder), else from the default
// catalog server, printing the client's lines, the new sequence with the
// games and the ids of new games. Failures are thrown; the cache then stays.
void run(const std::vector<std::string>& args, const CatalogClient& client, std::stop_token stop = {});

}  // namespace klt::CatalogCommand
