/*
 * Converts text between UTF-8 and single-byte Windows-1252 with one table for the codes 80 to 9F.
 * Encoding searches that table and throws at the first character without a code; decoding indexes
 * it by the byte.
 */
#include "KLTFoundation/Windows1252.h"

#include "KLTFoundation/UTF8.h"

#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <cstdio>

namespace klt::Windows1252 {

namespace {

// The characters of the codes 80 to 9F; 0 where the code is unassigned.
constexpr std::array<char32_t, 32> high = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Gives the byte for a character, or -1 when the page has none. The zeros in the table's gaps
// cannot match, since U+0000 has already returned above the search. U+20AC sits at index 0 and
// gives 0x80; U+2192 gives -1.
int code(char32_t character) {
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return static_cast<int>(character);
    for (size_t i = 0; i < high.size(); ++i)
        if (high[i] == character)
            return static_cast<int>(0x80 + i);
    return -1;
}

std::string quoted(std::string_view text) {
    return "„" + std::string(text) + "“";
}

}  // namespace

std::string encode(std::string_view utf8) {
    // Checked up front, so U8_NEXT below never reports a broken sequence. The message quotes the
    // repaired text to stay valid UTF-8 itself.
    if (!UTF8::isValid(utf8))
        throw UnencodableError(quoted(UTF8::repaired(utf8)) + " ist kein gültiges UTF-8");
    std::string out;
    out.reserve(utf8.size());
    int32_t i = 0, length = static_cast<int32_t>(utf8.size());
    while (i < length) {
        int32_t start = i;
        UChar32 character;
        // Moves i past the whole sequence, so start to i spans the character's bytes: 0 to 3 for a
        // leading "€".
        U8_NEXT(utf8.data(), i, length, character);
        int byte = code(static_cast<char32_t>(character));
        if (byte < 0) {
            char number[16];
            std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(character));
            throw UnencodableError("Das Zeichen " + quoted(utf8.substr(start, i - start)) + " (" + number + ") in " +
                                   quoted(utf8) + " gibt es in Windows-1252 nicht");
        }
        out.push_back(static_cast<char>(byte));
    }
    return out;
}

std::string decode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char byte : bytes) {
        // Where char is signed, a byte such as E9 would be negative and pass for one below 80.
        const auto code = static_cast<unsigned char>(byte);
        const char32_t character = code < 0x80 || code >= 0xA0 ? code : high[code - 0x80];
        UTF8::append(out, character == 0 ? 0xFFFD : character);
    }
    return out;
}

}  // namespace klt::Windows1252
