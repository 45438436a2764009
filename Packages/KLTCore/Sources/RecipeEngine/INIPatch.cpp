/*
 * Changes one setting in INI text without building a model of the file. set() splits the text into
 * lines, scans them once, and then overwrites the matching line, inserts a line into the section
 * or appends a new section. The lines are views into the caller's text and into strings local to
 * set(), so these must stay alive and unchanged until the lines are joined.
 */
#include "RecipeEngine/INIPatch.h"

#include "KLTFoundation/Text.h"
#include "KLTFoundation/UTF8.h"

#include <vector>

namespace klt::INIPatch {

namespace {

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    if (text.empty())
        return lines;
    size_t start = 0;
    while (true) {
        size_t end = text.find('\n', start);
        std::string_view piece =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (piece.ends_with('\r'))
            piece.remove_suffix(1);
        lines.push_back(piece);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    // "a\nb\n" splits into "a", "b" and an empty piece that is no line of its own. finalBreak in
    // set() remembers the break instead.
    if (text.back() == '\n')
        lines.pop_back();
    return lines;
}

bool isHeader(std::string_view trimmed) {
    return trimmed.starts_with('[') && trimmed.ends_with(']') && trimmed.size() >= 2;
}

// Moves back over blank lines so a new key follows the section's last content.
size_t insertionPoint(const std::vector<std::string_view>& lines, size_t position) {
    while (position > 0 && UTF8::trimmingWhitespace(lines[position - 1]).empty())
        --position;
    return position;
}

}  // namespace

std::string set(std::string_view section, std::string_view key, std::string_view value, std::string_view text) {
    std::string_view lineBreak = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    bool finalBreak = text.empty() || text.back() == '\n';
    std::vector<std::string_view> lines = splitLines(text);
    std::string newLine = std::string(key) + "=" + std::string(value);
    std::string header = "[" + std::string(section) + "]";

    auto joined = [&] {
        std::string out;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0)
                out += lineBreak;
            out += lines[i];
        }
        if (finalBreak)
            out += lineBreak;
        return out;
    };
    auto insertAt = [&](size_t position) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertionPoint(lines, position)), newLine);
        return joined();
    };

    bool inside = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view trimmed = UTF8::trimmingWhitespace(lines[i]);
        if (isHeader(trimmed)) {
            // The next header ends the section without a match. For "[A]", "x=1", "", "[B]" the
            // position moves back from 3 to 2, so the new line lands before the blank one. Just
            // the first section of that name is searched.
            if (inside)
                return insertAt(i);
            inside = Text::equalsIgnoringCase(trimmed, header);
            continue;
        }
        size_t equals = trimmed.find('=');
        if (inside && equals != std::string_view::npos &&
            Text::equalsIgnoringCase(UTF8::trimmingWhitespace(trimmed.substr(0, equals)), key)) {
            lines[i] = newLine;
            return joined();
        }
    }
    if (inside)
        return insertAt(lines.size());
    // Keeps one blank line between the old content and the new section.
    if (!lines.empty() && !lines.back().empty())
        lines.push_back("");
    lines.push_back(header);
    lines.push_back(newLine);
    return joined();
}

}  // namespace klt::INIPatch
