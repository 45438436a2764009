#pragma once

#include "KLTFoundation/DataRoot.h"
#include "RuntimeKit/Stores/ExternalLibrary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// `klt library [list|add <ordner>|remove <id>]`: the external storage location.
namespace klt::LibraryCommand {

// Runs the subcommand named by the first argument (listing for any other or
// none) on the data root, printing its lines; failures are thrown.
void run(const std::vector<std::string>& args, const DataRoot& dataRoot);

// A listed library: id, name, path, its Windows path and the free space in
// decimal gigabytes, or "nicht angesteckt" without a figure.
std::string listLine(const ExternalLibrary& library, std::optional<int64_t> freeBytes);

}  // namespace klt::LibraryCommand
