/*
 * Builds the text of an XML property list from a dictionary of strings and booleans. xml() walks
 * the entries in the map's key order, checks each string value and then escapes it into the
 * output. The first value that XML cannot carry throws, so a caller never receives partial text.
 */
#include "RuntimeKit/Sessions/PropertyList.h"

#include "KLTFoundation/UTF8.h"

#include <cstdio>

namespace klt::PropertyList {

namespace {

// XML 1.0 has no place for C0 controls other than tab, line feed and carriage
// return, nor for U+FFFE and U+FFFF, not even as character references.
void requireXMLText(const std::string& text, const std::string& key) {
    std::string problem;
    if (!UTF8::isValid(text))
        problem = "ist kein gültiges UTF-8";
    // Stops at the first problem, so invalid UTF-8 is reported without a scan and a message names
    // one character at most.
    for (std::size_t i = 0; problem.empty() && i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        // Stays empty for an acceptable character. The longest text, such as "U+0001", takes seven
        // bytes with its terminator.
        char code[8] = "";
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
            std::snprintf(code, sizeof code, "U+%04X", byte);
        else if (text.compare(i, 3, "\xEF\xBF\xBE") == 0 || text.compare(i, 3, "\xEF\xBF\xBF") == 0)
            std::snprintf(code, sizeof code, "U+FFF%c", text[i + 2] == '\xBE' ? 'E' : 'F');
        if (*code)
            problem = std::string("enthält das Zeichen ") + code + ", das XML nicht darstellen kann";
    }
    if (!problem.empty())
        throw Error("Die Eigenschaftsliste kann nicht geschrieben werden: Der Wert von „" + key + "“ " + problem);
}

std::string escaped(const std::string& text) {
    std::string out;
    // One pass over the input, so the ampersands of inserted entities are not escaped again:
    // "a<b&c" becomes "a&lt;b&amp;c".
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // A parser turns a raw one into a line feed.
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string xml(const Dictionary& dictionary) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n";
    for (const auto& [key, value] : dictionary) {
        out += "\t<key>" + escaped(key) + "</key>\n";
        // A Value holds either a string or a bool, so the std::get<bool> in the other branch
        // cannot throw.
        if (const auto* text = std::get_if<std::string>(&value)) {
            requireXMLText(*text, key);
            out += "\t<string>" + escaped(*text) + "</string>\n";
        } else {
            out += std::get<bool>(value) ? "\t<true/>\n" : "\t<false/>\n";
        }
    }
    out += "</dict>\n</plist>\n";
    return out;
}

}  // namespace klt::PropertyList
