/*
 * Case handling goes through ICU's UTF-16 strings, numbers through charconv, and neither depends
 * on the process locale. Splitting copies nothing: the pieces are views into the given text and
 * last only as long as it does.
 */
#include "KLTFoundation/Text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <algorithm>
#include <charconv>

namespace klt::Text {

namespace {

// ICU counts in 32 bits, so the text must be shorter than 2 GiB. Malformed bytes turn into U+FFFD.
icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace

std::string lowercased(std::string_view text) {
    return utf8(unicode(text).toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view text) {
    return utf8(unicode(text).toUpper(icu::Locale::getRoot()));
}

bool equalsIgnoringCase(std::string_view lhs, std::string_view rhs) {
    // Full folding may change lengths: "Straße" equals "STRASSE".
    return unicode(lhs).caseCompare(unicode(rhs), U_FOLD_CASE_DEFAULT) == 0;
}

std::optional<int64_t> decimalInteger(std::string_view text) {
    std::string_view digits = text;
    // One sign is taken off for the digit check, so "+-5" fails on the sign that remains.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // from_chars takes "-" but not "+"
    std::string_view number = text.front() == '+' ? digits : text;
    int64_t value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Digits alone may still not fit: 9223372036854775808 is one too many and gives nothing.
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

std::string fixed(double value, int digits) {
    // The largest double has 309 digits before the point; with sign and point, 89 bytes remain for
    // decimals.
    char buffer[400];  // room for the largest double in full
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits).ptr;
    return std::string(buffer, end);
}

std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    return nonEmptyPieces(text, '\n');
}

std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (start < text.size()) {
        // A missing separator is clamped to the text's size, so the last piece is kept and the
        // loop then ends.
        size_t end = std::min(text.find(separator, start), text.size());
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

}  // namespace klt::Text
