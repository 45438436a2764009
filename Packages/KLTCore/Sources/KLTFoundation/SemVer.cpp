/*
 * Parses, prints, compares and hashes a version held as a list of integers. Comparison fills the
 * shorter list with zeros, and the hash drops trailing zeros. These two must stay in step, because
 * equality is taken from the comparison. Printing keeps the zeros that were parsed.
 */
#include "KLTFoundation/SemVer.h"

#include "KLTFoundation/Text.h"

#include <algorithm>

namespace klt {

std::optional<SemVer> SemVer::parse(std::string_view text) {
    // "1.2-rc1" leaves "1.2". Text made only of dashes has no pieces, goes on as it is and then
    // fails as a number.
    std::vector<std::string_view> dashPieces = Text::nonEmptyPieces(text, '-');
    std::string_view core = dashPieces.empty() ? text : dashPieces.front();
    std::vector<int64_t> parts;
    for (std::string_view piece : Text::nonEmptyPieces(core, '.')) {
        std::optional<int64_t> value = Text::decimalInteger(piece);
        if (!value)
            return std::nullopt;
        parts.push_back(*value);
    }
    if (parts.empty())
        return std::nullopt;
    return SemVer(std::move(parts));
}

std::string SemVer::description() const {
    std::string text;
    for (size_t i = 0; i < parts_.size(); ++i) {
        if (i > 0)
            text += '.';
        text += std::to_string(parts_[i]);
    }
    return text;
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
    size_t count = std::max(parts_.size(), other.parts_.size());
    for (size_t i = 0; i < count; ++i) {
        // For 1.2 against 1.2.1 the third round compares 0 with 1, so 1.2 is less.
        int64_t mine = i < parts_.size() ? parts_[i] : 0;
        int64_t theirs = i < other.parts_.size() ? other.parts_[i] : 0;
        if (mine != theirs)
            return mine <=> theirs;
    }
    return std::strong_ordering::equal;
}

size_t SemVer::hash() const {
    size_t length = parts_.size();
    while (length > 0 && parts_[length - 1] == 0)
        --length;
    size_t seed = std::hash<size_t>{}(length);
    for (size_t i = 0; i < length; ++i)
        seed ^= std::hash<int64_t>{}(parts_[i]) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

}  // namespace klt
