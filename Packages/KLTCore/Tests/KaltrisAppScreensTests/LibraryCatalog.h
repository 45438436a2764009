#pragma once

#include "CatalogKit/Ed25519.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace klt::test {

// A game of a fixture catalog: a Steam game with this title and cover address.
struct CatalogGame {
    std::string title;
    std::optional<std::string> capsule{};
};

// Writes into the data root a cached catalog signed with `key` as
// "klt-2026-a", one game "game-<n>" per entry in list order, and a recent
// update recorded from a web source, so an app model starts no update.
void writeCatalog(const std::filesystem::path& dataRoot, const std::vector<CatalogGame>& games,
                  const Ed25519::PrivateKey& key);

// The key's public half as the base64 text a trusted key holds.
std::string publicKeyText(const Ed25519::PrivateKey& key);

// The id of the game at this position.
inline std::string catalogGameID(std::size_t index) {
    return "game-" + std::to_string(index);
}

}  // namespace klt::test
