/*
 * Judges names and paths by their text alone, without asking the file system. The predicates
 * decide, the require functions turn a refusal into an Error with a German message, and the
 * decoding variants turn that Error into a DecodingError with the key. Each rule therefore has one
 * place to change.
 */
#include "KLTFoundation/SafeName.h"

#include "KLTFoundation/JSONCoding.h"
#include "Platform/Error.h"

#include <algorithm>

namespace klt::SafeName {

namespace {

// Plain ASCII ranges, so the process locale has no say and the bytes of an umlaut are refused.
bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

}  // namespace

bool isComponent(std::string_view text) {
    // Refusing a leading dot also rules out "." and "..".
    return !text.empty() && text.front() != '.' && std::all_of(text.begin(), text.end(), isNameCharacter);
}

void requireComponent(std::string_view text, std::string_view label) {
    if (!isComponent(text))
        throw Error("Ungültige " + std::string(label) + " „" + std::string(text) +
                    "“: erlaubt sind Buchstaben, Ziffern, „.“, „_“ und „-“, nicht „.“ am Anfang");
}

bool isRelativePath(std::string_view text) {
    if (text.empty() || text.front() == '/' || text.find('\0') != std::string_view::npos)
        return false;
    size_t start = 0;
    // Only a whole part counts: "a/.." is refused, "a..b" passes. Without a further slash, end is
    // the text's size and start moves one past it, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view part = text.substr(start, end - start);
        if (part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

void requireRelativePath(std::string_view text) {
    if (!isRelativePath(text))
        throw Error("Ungültiger Pfad „" + std::string(text) + "“: erlaubt ist nur ein relativer Pfad ohne „..“");
}

namespace {

template <class Check>
void asDecodingError(std::string_view key, Check check) {
    try {
        check();
    } catch (const Error& error) {
        DecodingError unsafe = DecodingError::dataCorrupted(error.what());
        unsafe.prependKey(key);
        throw unsafe;
    }
}

}  // namespace

void requireDecodedComponent(std::string_view text, std::string_view key, std::string_view label) {
    asDecodingError(key, [&] { requireComponent(text, label); });
}

void requireDecodedRelativePath(std::string_view text, std::string_view key) {
    asDecodingError(key, [&] { requireRelativePath(text); });
}

}  // namespace klt::SafeName
