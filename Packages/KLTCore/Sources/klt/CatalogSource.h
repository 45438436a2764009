#pragma once

#include <string>

// Where `klt catalog` and `klt install --from` read the catalog: a server or a folder.
namespace klt::CatalogSource {

// Text beginning with "http" is a URL (one that does not parse is refused
// with a CommandError); anything else is a folder, relative to the working
// folder, given as its file URL.
std::string url(const std::string& text);

}  // namespace klt::CatalogSource
