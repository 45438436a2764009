/*
 * Walks a relative path one component at a time, replacing each with the entry found on disk, and
 * stops looking at the first component that has no match.
 */
#include "KLTFoundation/CaseInsensitivePath.h"

#include "KLTFoundation/Text.h"

#include <optional>

namespace klt::CaseInsensitivePath {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> matchingEntry(const fs::path& folder, const std::string& name) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link still counts as an existing entry.
    if (fs::symlink_status(folder / name, error).type() != fs::file_type::not_found)
        return folder / name;
    // A folder that cannot be opened gives an empty iteration, hence no match.
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (Text::equalsIgnoringCase(entry.path().filename().string(), name))
            return entry.path();
    return std::nullopt;
}

}  // namespace

fs::path resolve(const fs::path& base, const fs::path& relative) {
    fs::path current = base;
    auto part = relative.begin();
    for (; part != relative.end(); ++part) {
        if (part->empty())
            continue;
        std::optional<fs::path> match = matchingEntry(current, part->string());
        if (!match)
            break;
        current = *match;
    }
    for (; part != relative.end(); ++part)
        if (!part->empty())
            current /= *part;
    return current;
}

}  // namespace klt::CaseInsensitivePath
