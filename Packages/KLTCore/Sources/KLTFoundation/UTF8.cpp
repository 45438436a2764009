/*
 * Validates, repairs, normalises, encodes and trims UTF-8. isValid and repaired both rely on
 * sequenceAt, so they agree on what is malformed: one stops there, the other puts in a replacement
 * character. Comparison goes through canonical, which uses ICU only for text that is not plain
 * ASCII. No state is kept between calls.
 */
#include "KLTFoundation/UTF8.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace klt::UTF8 {

namespace {

// Length of the valid sequence at bytes[i], or of the maximal invalid prefix
// there as a negative number (at least one byte).
int sequenceAt(std::string_view bytes, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    int length;
    // Narrowing the second byte keeps out overlong forms (E0 80), surrogates (ED A0) and values
    // above U+10FFFF (F4 90). C0 and C1 could only begin overlong forms, so they fail as lead
    // bytes.
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return -1;
    }
    // k is also the number of bytes accepted so far, so -k tells the caller how far to skip. E2 82
    // 41 fails at k = 2 and gives -2; the 41 is then read afresh.
    for (int k = 1; k < length; ++k) {
        if (i + k >= bytes.size())
            return -k;
        unsigned char c = byte(i + k);
        bool ok = k == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
        if (!ok)
            return -k;
    }
    return length;
}

}  // namespace

bool isValid(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        int length = sequenceAt(bytes, i);
        if (length < 0)
            return false;
        i += static_cast<size_t>(length);
    }
    return true;
}

std::string repaired(std::string_view bytes) {
    std::string out;
    // A replacement takes 3 bytes and may stand for a single one, so the result can outgrow the
    // input; the reserve only saves early reallocation.
    out.reserve(bytes.size() + 8);
    size_t i = 0;
    while (i < bytes.size()) {
        int length = sequenceAt(bytes, i);
        if (length > 0) {
            out.append(bytes.data() + i, static_cast<size_t>(length));
            i += static_cast<size_t>(length);
        } else {
            // One U+FFFD for each broken prefix, not for each byte: E2 82 41 becomes U+FFFD and
            // "A".
            out += "\xEF\xBF\xBD";
            i += static_cast<size_t>(-length);
        }
    }
    return out;
}

namespace {

bool isASCII(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

std::string canonical(std::string_view text) {
    // ASCII is already in normal form C, so it needs no ICU call.
    if (isASCII(text))
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString normalized;
    if (U_SUCCESS(status))
        normalized = nfc->normalize(unicode(text), status);
    // When ICU fails, the text is returned as given, so callers then compare plain bytes.
    if (U_FAILURE(status))
        return std::string(text);
    std::string out;
    normalized.toUTF8String(out);
    return out;
}

bool canonicallyEqual(std::string_view lhs, std::string_view rhs) {
    if (lhs == rhs)
        return true;
    // Two different ASCII texts are never equivalent. With only one ASCII side the full comparison
    // is still needed: the Kelvin sign U+212A normalises to "K".
    if (isASCII(lhs) && isASCII(rhs))
        return false;
    return canonical(lhs) == canonical(rhs);
}

// Expects a scalar of at most 0x10FFFF and does not check it. 0x20AC takes the three-byte branch
// and gives E2 82 AC.
void append(std::string& out, uint32_t scalar) {
    if (scalar < 0x80) {
        out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        out += static_cast<char>(0xC0 | (scalar >> 6));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        out += static_cast<char>(0xE0 | (scalar >> 12));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (scalar >> 18));
        out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
}

namespace {

// Length of the blank (a space separator or tab) that starts (atEnd: ends)
// text, or 0. A scalar is at most 4 bytes, so only those are looked at.
size_t whitespaceLength(std::string_view text, bool atEnd) {
    // At the end the last 4 bytes may begin in the middle of a character; that does no harm, as
    // only the last scalar is read, backwards.
    std::string_view edge = atEnd ? text.substr(text.size() - std::min<size_t>(text.size(), 4)) : text.substr(0, 4);
    const auto* bytes = reinterpret_cast<const uint8_t*>(edge.data());
    int32_t size = static_cast<int32_t>(edge.size());
    int32_t offset = atEnd ? size : 0;
    // Stays negative for empty text and becomes negative for malformed bytes; both give 0, so
    // broken bytes are not trimmed.
    UChar32 scalar = -1;
    if (atEnd && offset > 0)
        U8_PREV(bytes, 0, offset, scalar);
    else if (!atEnd && offset < size)
        U8_NEXT(bytes, offset, size, scalar);
    if (scalar < 0 || !u_isblank(scalar))
        return 0;
    // The offset has moved across one scalar, so this is its size in bytes: 3 for the ideographic
    // space U+3000.
    return static_cast<size_t>(atEnd ? size - offset : offset);
}

}  // namespace

std::string_view trimmingWhitespace(std::string_view text) {
    // Each round removes at least one byte, so both loops end. Line feeds are not blanks and stay.
    // The result is a view into the given text, empty if that was all blanks.
    while (size_t length = whitespaceLength(text, false))
        text.remove_prefix(length);
    while (size_t length = whitespaceLength(text, true))
        text.remove_suffix(length);
    return text;
}

}  // namespace klt::UTF8
