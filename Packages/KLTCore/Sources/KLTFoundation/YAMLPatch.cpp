/*
 * Reads or sets one value by walking a dotted key path over the lines of a YAML text. The text is
 * cut once into line records, and each step of the path narrows a range of them: take the indent
 * of the children, find the key at exactly that indent, then shrink the range to the block below
 * it. Both entry points share this walk. Setting ends in a single splice that rebuilds the text;
 * reading returns the rest of the found line.
 */
#include "KLTFoundation/YAMLPatch.h"

#include "KLTFoundation/Text.h"
#include "KLTFoundation/UTF8.h"

#include <algorithm>
#include <vector>

namespace klt::YAMLPatch {

namespace {

// One line of the text, looked at once. A carriage return before the line
// feed (or at the very end) belongs to the line end, as Windows programs
// write them.
struct Line {
    // A view into the caller's text, like the other views here, so the lines must not outlive that
    // text.
    std::string_view text;
    std::string_view end;  // "\n", "\r\n"; for the last line also "\r" or empty
    size_t indent = 0;
    bool structural = false;  // not blank, not a comment
    std::optional<std::string_view> key;
};

// Counts spaces only: a tab ends the count, so a line that starts with a tab has indent 0.
size_t leadingSpaces(std::string_view line) {
    size_t count = 0;
    while (count < line.size() && line[count] == ' ')
        ++count;
    return count;
}

std::optional<std::string_view> keyOf(std::string_view trimmed) {
    if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == '-')
        return std::nullopt;
    size_t colon = trimmed.find(':');
    if (colon == std::string_view::npos || (colon + 1 < trimmed.size() && trimmed[colon + 1] != ' '))
        return std::nullopt;
    std::string_view key = trimmed.substr(0, colon);
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (key.size() > 1 && ((key.front() == '"' && key.back() == '"') || (key.front() == '\'' && key.back() == '\'')))
        key = key.substr(1, key.size() - 2);
    return key;
}

Line scanned(std::string_view text, std::string_view end) {
    std::string_view trimmed = UTF8::trimmingWhitespace(text);
    return Line{text, end, leadingSpaces(text), !trimmed.empty() && trimmed[0] != '#', keyOf(trimmed)};
}

std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < text.size()) {
        // The last line may lack a line feed; find then gives npos, which is cut to the text's
        // size.
        size_t end = std::min(text.find('\n', start), text.size());
        size_t contentEnd = end > start && text[end - 1] == '\r' ? end - 1 : end;
        // For "a: 1\r\n" contentEnd is 4 and end is 5, so the line end takes 2 characters. Without
        // a line feed the length reaches one past the text, and substr shortens it.
        lines.push_back(scanned(text.substr(start, contentEnd - start), text.substr(contentEnd, end + 1 - contentEnd)));
        start = end + 1;
    }
    return lines;
}

// The line end new lines get: the file's first one, else "\n".
std::string_view lineEndOf(const std::vector<Line>& lines) {
    if (lines.empty() || lines.front().end.empty())
        return "\n";
    return lines.front().end == "\r" ? "\r\n" : lines.front().end;
}

// The end of a line that another one now follows.
std::string_view continued(std::string_view end, std::string_view lineEnd) {
    return end.empty() ? lineEnd : end == "\r" ? "\r\n" : end;
}

// The first structural line sets the indent for all siblings; blank lines and comments say nothing
// about it.
std::optional<size_t> firstChildIndent(const std::vector<Line>& lines, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
        if (lines[i].structural)
            return lines[i].indent;
    }
    return std::nullopt;
}

// One past the last structural line deeper than the parent. The end moves only on such lines, so
// blank lines and comments after the block stay outside, and an inserted key lands before them.
// With "a:", "  b: 1", "", "c: 2", start 1 and parent indent 0, the result is 2.
size_t blockEnd(const std::vector<Line>& lines, size_t start, size_t parentIndent) {
    size_t end = start;
    for (size_t i = start; i < lines.size(); ++i) {
        if (!lines[i].structural)
            continue;
        if (lines[i].indent <= parentIndent)
            break;
        end = i + 1;
    }
    return end;
}

// The first match wins when a key appears twice. Keys at another indent are passed over, so a
// grandchild is never taken for a child.
std::optional<size_t> findKey(const std::vector<Line>& lines, size_t begin, size_t end, size_t indent,
                              std::string_view key) {
    for (size_t i = begin; i < end; ++i) {
        if (lines[i].key && lines[i].indent == indent && UTF8::canonicallyEqual(*lines[i].key, key))
            return i;
    }
    return std::nullopt;
}

// The text with lines [at, at + replaced) replaced by the given ones; a
// replaced line keeps its line end, new lines get the file's.
std::string spliced(const std::vector<Line>& lines, size_t at, size_t replaced, const std::vector<std::string>& with) {
    std::string_view lineEnd = lineEndOf(lines);
    std::string_view lastEnd = lineEnd;
    // Text that had no line end at its very end gets none after an insertion there either: "a: 1"
    // becomes "a: 1\nb: 2".
    if (replaced > 0)
        lastEnd = lines[at + replaced - 1].end;
    else if (at == lines.size() && (lines.empty() || lines.back().end.empty()))
        lastEnd = {};
    std::string out;
    for (size_t i = 0; i < at; ++i)
        out.append(lines[i].text).append(i + 1 == at ? continued(lines[i].end, lineEnd) : lines[i].end);
    for (size_t j = 0; j < with.size(); ++j)
        out.append(with[j]).append(j + 1 < with.size() ? lineEnd : lastEnd);
    for (size_t i = at + replaced; i < lines.size(); ++i)
        out.append(lines[i].text).append(lines[i].end);
    return out;
}

}  // namespace

std::string set(std::string_view path, std::string_view value, std::string_view text) {
    std::vector<std::string_view> keys = Text::nonEmptyPieces(path, '.');
    if (keys.empty())
        throw Error("Leerer YAML-Pfad");
    std::vector<Line> lines = splitLines(text);
    size_t begin = 0, end = lines.size();
    size_t parentIndent = 0;
    for (size_t k = 0;; ++k) {
        // A parent without children offers no indent to copy, so its first child gets 2 more than
        // the parent.
        size_t indent = k == 0 ? 0 : firstChildIndent(lines, begin, end).value_or(parentIndent + 2);
        std::optional<size_t> found = findKey(lines, begin, end, indent, keys[k]);
        // From the first missing key on, the rest of the path is written as a nested chain.
        // Setting a.b.c to 5 in "a:\n  x: 1\n" stops at k = 1 with indent 2 and adds "  b:" and "
        // c: 5" after the line of x.
        if (!found) {
            std::vector<std::string> added;
            for (size_t j = k; j < keys.size(); ++j) {
                std::string line(indent + 2 * (j - k), ' ');
                line += keys[j];
                line += j + 1 < keys.size() ? ":" : ": " + std::string(value);
                added.push_back(std::move(line));
            }
            return spliced(lines, end, 0, added);
        }
        if (k + 1 == keys.size())
            return spliced(lines, *found, 1,
                           {std::string(indent, ' ') + std::string(keys[k]) + ": " + std::string(value)});
        parentIndent = indent;
        begin = *found + 1;
        end = blockEnd(lines, begin, indent);
    }
}

std::optional<std::string> get(std::string_view path, std::string_view text) {
    std::vector<std::string_view> keys = Text::nonEmptyPieces(path, '.');
    if (keys.empty())
        return std::nullopt;
    std::vector<Line> lines = splitLines(text);
    size_t begin = 0, end = lines.size();
    for (size_t k = 0;; ++k) {
        size_t indent = 0;
        if (k > 0) {
            // Unlike in set, a parent without children ends the search: there is nothing to read.
            std::optional<size_t> child = firstChildIndent(lines, begin, end);
            if (!child)
                return std::nullopt;
            indent = *child;
        }
        std::optional<size_t> found = findKey(lines, begin, end, indent, keys[k]);
        if (!found)
            return std::nullopt;
        if (k + 1 == keys.size()) {
            std::string_view line = lines[*found].text;
            // The value comes back as written, with any quotes or comment behind it; a key that
            // only opens a block gives an empty string.
            return std::string(UTF8::trimmingWhitespace(line.substr(line.find(':') + 1)));
        }
        begin = *found + 1;
        end = blockEnd(lines, begin, indent);
    }
}

}  // namespace klt::YAMLPatch
