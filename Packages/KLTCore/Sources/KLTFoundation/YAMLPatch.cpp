#include "KLTFoundation/YAMLPatch.h"

#include "KLTFoundation/Text.h"
#include "KLTFoundation/UTF8.h"

#include <vector>

namespace klt::YAMLPatch {

namespace {

struct KeyLine {
    size_t indent;
    std::string_view key;
};

struct Lines {
    std::vector<std::string> lines;
    bool finalNewline = false;
};

Lines splitLines(std::string_view text) {
    Lines result;
    if (text.empty())
        return result;
    size_t start = 0;
    while (true) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            result.lines.emplace_back(text.substr(start));
            break;
        }
        result.lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (text.back() == '\n') {
        result.lines.pop_back();
        result.finalNewline = true;
    }
    return result;
}

size_t leadingSpaces(std::string_view line) {
    size_t count = 0;
    while (count < line.size() && line[count] == ' ')
        ++count;
    return count;
}

// Blank lines and comments are skipped when looking at structure.
bool isStructural(std::string_view line) {
    std::string_view trimmed = UTF8::trimmingWhitespace(line);
    return !trimmed.empty() && trimmed[0] != '#';
}

std::optional<KeyLine> keyOf(std::string_view line) {
    std::string_view trimmed = UTF8::trimmingWhitespace(line);
    if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == '-')
        return std::nullopt;
    size_t colon = trimmed.find(':');
    if (colon == std::string_view::npos || (colon + 1 < trimmed.size() && trimmed[colon + 1] != ' '))
        return std::nullopt;
    std::string_view key = trimmed.substr(0, colon);
    if (key.size() > 1 && ((key.front() == '"' && key.back() == '"') || (key.front() == '\'' && key.back() == '\'')))
        key = key.substr(1, key.size() - 2);
    return KeyLine{leadingSpaces(line), key};
}

std::optional<size_t> firstChildIndent(const std::vector<std::string>& lines, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
        if (isStructural(lines[i]))
            return leadingSpaces(lines[i]);
    }
    return std::nullopt;
}

size_t blockEnd(const std::vector<std::string>& lines, size_t start, size_t parentIndent) {
    size_t end = start;
    for (size_t i = start; i < lines.size(); ++i) {
        if (!isStructural(lines[i]))
            continue;
        if (leadingSpaces(lines[i]) <= parentIndent)
            break;
        end = i + 1;
    }
    return end;
}

std::optional<size_t> findKey(const std::vector<std::string>& lines, size_t begin, size_t end, size_t indent,
                              std::string_view key) {
    for (size_t i = begin; i < end; ++i) {
        std::optional<KeyLine> line = keyOf(lines[i]);
        if (line && line->indent == indent && UTF8::canonicallyEqual(line->key, key))
            return i;
    }
    return std::nullopt;
}

std::string join(const Lines& lines) {
    std::string out;
    for (size_t i = 0; i < lines.lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += lines.lines[i];
    }
    if (lines.finalNewline)
        out += '\n';
    return out;
}

}  // namespace

std::string set(std::string_view path, std::string_view value, std::string_view text) {
    std::vector<std::string_view> keys = Text::nonEmptyPieces(path, '.');
    if (keys.empty())
        throw Error("Leerer YAML-Pfad");
    Lines document = splitLines(text);
    std::vector<std::string>& lines = document.lines;
    size_t begin = 0, end = lines.size();
    size_t parentIndent = 0;
    for (size_t k = 0; k < keys.size(); ++k) {
        size_t indent = k == 0 ? 0 : firstChildIndent(lines, begin, end).value_or(parentIndent + 2);
        std::optional<size_t> found = findKey(lines, begin, end, indent, keys[k]);
        if (!found) {
            std::vector<std::string> added;
            for (size_t j = k; j < keys.size(); ++j) {
                std::string line(indent + 2 * (j - k), ' ');
                line += keys[j];
                if (j + 1 < keys.size()) {
                    line += ':';
                } else {
                    line += ": ";
                    line += value;
                }
                added.push_back(std::move(line));
            }
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end), added.begin(), added.end());
            return join(document);
        }
        if (k + 1 == keys.size()) {
            lines[*found] = std::string(indent, ' ') + std::string(keys[k]) + ": " + std::string(value);
            return join(document);
        }
        parentIndent = indent;
        begin = *found + 1;
        end = blockEnd(lines, begin, indent);
    }
    return join(document);
}

std::optional<std::string> get(std::string_view path, std::string_view text) {
    std::vector<std::string_view> keys = Text::nonEmptyPieces(path, '.');
    if (keys.empty())
        return std::nullopt;
    Lines document = splitLines(text);
    const std::vector<std::string>& lines = document.lines;
    size_t begin = 0, end = lines.size();
    for (size_t k = 0; k < keys.size(); ++k) {
        size_t indent = 0;
        if (k > 0) {
            std::optional<size_t> child = firstChildIndent(lines, begin, end);
            if (!child)
                return std::nullopt;
            indent = *child;
        }
        std::optional<size_t> found = findKey(lines, begin, end, indent, keys[k]);
        if (!found)
            return std::nullopt;
        if (k + 1 == keys.size()) {
            std::string_view line = lines[*found];
            return std::string(UTF8::trimmingWhitespace(line.substr(line.find(':') + 1)));
        }
        begin = *found + 1;
        end = blockEnd(lines, begin, indent);
    }
    return std::nullopt;
}

}  // namespace klt::YAMLPatch
