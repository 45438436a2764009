#include "Platform/UTF8.h"

namespace klt::UTF8 {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

struct Sequence {
    bool valid;
    std::size_t length;  // bytes taken: the sequence, or the maximal invalid subpart
};

// Reads one sequence at `at`. An invalid one takes the longest prefix that could
// have started a valid sequence (at least one byte), which becomes one U+FFFD.
Sequence read(std::string_view bytes, std::size_t at) {
    auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80)
        return {true, 1};
    std::size_t expected = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        expected = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        expected = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        expected = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {false, 1};
    }
    std::size_t length = 1;
    while (length < expected && at + length < bytes.size()) {
        auto byte = static_cast<unsigned char>(bytes[at + length]);
        bool fits = length == 1 ? byte >= low && byte <= high : isContinuation(byte);
        if (!fits)
            break;
        ++length;
    }
    return {length == expected, length};
}

}  // namespace

std::string repaired(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        Sequence sequence = read(bytes, at);
        if (sequence.valid)
            text.append(bytes.substr(at, sequence.length));
        else
            text += replacement;
        at += sequence.length;
    }
    return text;
}

std::string_view suffix(std::string_view text, std::size_t count) {
    std::size_t start = text.size();
    while (start > 0 && count > 0) {
        --start;
        if (!isContinuation(static_cast<unsigned char>(text[start])))
            --count;
    }
    return text.substr(start);
}

}  // namespace klt::UTF8
