/*
 * Converts between bytes and padded base64 text, three bytes to four characters at a time.
 * Encoding picks characters from the alphabet, while decoding ORs together table entries built at
 * compile time from the same alphabet. The decoder checks the length first but looks at the
 * validity of the characters once, after the last group.
 */
#include "KLTFoundation/Base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace klt::Base64 {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// For each position in a group of four, every byte's six bits already
// shifted into place; bit 31 marks a byte outside the alphabet.
constexpr uint32_t invalid = 0x80000000u;

constexpr std::array<std::array<uint32_t, 256>, 4> makeTables() {
    std::array<std::array<uint32_t, 256>, 4> tables{};
    for (auto& table : tables)
        table.fill(invalid);
    // 'B' has the value 1, so its entry is 1 << 18 at position 0 and plain 1 at position 3.
    for (uint32_t i = 0; i < 64; ++i)
        for (int position = 0; position < 4; ++position)
            tables[position][static_cast<unsigned char>(alphabet[i])] = i << (18 - 6 * position);
    return tables;
}

constexpr auto tables = makeTables();

uint32_t bitsOf(char c, int position) {
    return tables[position][static_cast<unsigned char>(c)];
}

}  // namespace

std::string encode(std::string_view bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        size_t count = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        for (size_t j = 0; j < 3; ++j)
            group = group << 8 | (j < count ? static_cast<unsigned char>(bytes[i + j]) : 0u);
        // A group of count bytes gives count + 1 characters, then padding: the single byte 0x4d
        // becomes the group 0x4d0000 and the text "TQ==".
        for (size_t j = 0; j < 4; ++j)
            text += j <= count ? alphabet[(group >> (18 - 6 * j)) & 0x3f] : '=';
    }
    return text;
}

std::optional<std::string> decode(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    if (text.empty())
        return std::string();
    // For "TQ==" the padding is 2, which leaves no full group and 4 / 4 * 3 - 2 = 1 byte. The
    // empty text has already returned, so back() and size() - 2 are valid.
    size_t padding = text.back() != '=' ? 0 : text[text.size() - 2] == '=' ? 2 : 1;
    size_t fullGroups = text.size() / 4 - (padding ? 1 : 0);
    std::string bytes(text.size() / 4 * 3 - padding, '\0');
    char* out = bytes.data();
    const char* in = text.data();
    uint32_t bad = 0;
    for (size_t group = 0; group < fullGroups; ++group, in += 4, out += 3) {
        uint32_t bits = bitsOf(in[0], 0) | bitsOf(in[1], 1) | bitsOf(in[2], 2) | bitsOf(in[3], 3);
        bad |= bits;
        out[0] = static_cast<char>(bits >> 16);
        out[1] = static_cast<char>(bits >> 8);
        out[2] = static_cast<char>(bits);
    }
    if (padding) {
        uint32_t bits = bitsOf(in[0], 0) | bitsOf(in[1], 1) | (padding == 1 ? bitsOf(in[2], 2) : 0);
        bad |= bits;
        out[0] = static_cast<char>(bits >> 16);
        if (padding == 1)
            out[1] = static_cast<char>(bits >> 8);
    }
    // '=' is outside the alphabet, so one in a wrong place sets bit 31 as well.
    if (bad & invalid)
        return std::nullopt;
    return bytes;
}

}  // namespace klt::Base64
