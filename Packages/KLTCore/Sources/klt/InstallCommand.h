#pragma once

#include "RuntimeKit/Provisioning/CatalogClient.h"
#include "klt/CommandLine.h"

#include <stop_token>

// `klt install <spiel-id> [--accept-licenses] [--from <url|ordner>]`: the
// engine and components that a game of the installed catalog needs.
namespace klt::InstallCommand {

// Reads its flag and option from the line, then installs what the game's
// recipe lacks, engines first, from "--from", else the catalog's recorded
// source, else the default server. A licence that needs consent is refused
// unless "--accept-licenses" is given. A reference the index does not list
// and that is not installed fails before anything is fetched. Failures are
// thrown; what was installed before one stays.
void run(CommandLine& line, const CatalogClient& client, std::stop_token stop = {});

}  // namespace klt::InstallCommand
