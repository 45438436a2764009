/*
 * Turns licence files into plain text for display. read() loads the file, picks the RTF or HTML
 * converter by the first characters and falls back to the raw content when no usable text results.
 * The RTF reader walks the bytes once, with a stack of groups that decides what is skipped and two
 * buffers, one for undecoded bytes and one for finished UTF-8. The HTML converter also goes
 * through its input in one pass, then trims the lines.
 */
#include "KaltrisApp/Model/LicenseText.h"

#include "KLTFoundation/Text.h"
#include "KLTFoundation/UTF8.h"
#include "KLTFoundation/Windows1252.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

namespace klt::LicenseText {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int hexValue(char c) {
    if (isDigit(c))
        return c - '0';
    // The cast matters because tolower is undefined for negative char values, which bytes from
    // 0x80 up can have.
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Groups whose content is no text of the document.
const std::set<std::string, std::less<>> skippedDestinations = {
    "fonttbl",  "colortbl",  "stylesheet",        "info",    "pict",
    "header",   "footer",    "headerl",           "headerr", "footerl",
    "footerr",  "listtable", "listoverridetable", "rsidtbl", "generator",
    "xmlnstbl", "themedata", "datastore"};

// Reads RTF; one instance per document.
class RTFReader {
public:
    explicit RTFReader(std::string_view rtf) : rtf_(rtf) {}

    std::string text() {
        while (at_ < rtf_.size()) {
            char c = rtf_[at_++];
            if (c == '{') {
                // A new group starts as a copy of the one around it, so skipping and the fallback
                // count reach nested groups. Closing the group brings the outer settings back.
                groups_.push_back(groups_.empty() ? Group{} : groups_.back());
            } else if (c == '}') {
                // A closing brace without an open group is ignored.
                if (!groups_.empty())
                    groups_.pop_back();
            } else if (c == '\\') {
                control();
            } else if (c != '\r' && c != '\n') {
                byte(c);
            }
        }
        // The bytes still waiting go out first; endHalf then replaces a high half left at the very
        // end.
        flush();
        endHalf();
        return out_;
    }

private:
    struct Group {
        bool skipped = false;
        int unicodeSkip = 1;
    };

    bool skipped() const { return !groups_.empty() && groups_.back().skipped; }

    // Text bytes are Windows-1252; they are decoded in runs.
    void byte(char c) {
        if (skipFallback_ > 0) {
            --skipFallback_;
            return;
        }
        if (!skipped())
            pending_ += c;
    }

    void flush() {
        if (pending_.empty())
            return;
        // Real text after a high half means its partner did not come, so the replacement character
        // must be written before that text.
        endHalf();
        out_ += Windows1252::decode(pending_);
        pending_.clear();
    }

    // Characters beyond the first plane come as two "\\u" halves (UTF-16);
    // a half without its partner is no character.
    void put(uint32_t scalar) {
        if (skipped())
            return;
        // Earlier bytes must reach the output before this character, or the order would change.
        // Text between two halves also separates them here, while dropped fallback bytes do not.
        flush();
        if (highHalf_ && isLowHalf(scalar)) {
            // With the halves 0xD83D and 0xDE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600.
            scalar = 0x10000 + ((*highHalf_ - 0xD800) << 10) + (scalar - 0xDC00);
            highHalf_.reset();
        }
        // Does nothing after a joined pair, whose half was just reset; otherwise it replaces a
        // stranded high half.
        endHalf();
        if (scalar >= 0xD800 && scalar <= 0xDBFF)
            highHalf_ = scalar;
        else
            UTF8::append(out_, isLowHalf(scalar) ? 0xFFFD : scalar);
    }

    static bool isLowHalf(uint32_t scalar) { return scalar >= 0xDC00 && scalar <= 0xDFFF; }

    void endHalf() {
        if (highHalf_)
            UTF8::append(out_, 0xFFFD);
        highHalf_.reset();
    }

    void control() {
        if (at_ >= rtf_.size())
            return;
        char c = rtf_[at_];
        // A control symbol is a single character after the backslash, without parameter or
        // delimiter.
        if (!isAlpha(c)) {
            ++at_;
            symbol(c);
            return;
        }
        std::string word;
        while (at_ < rtf_.size() && isAlpha(rtf_[at_]))
            word += rtf_[at_++];
        std::optional<long> parameter;
        // Kept so that a hyphen without digits can be given back: in "\par-x" the "-" stays text.
        std::size_t start = at_;
        if (at_ < rtf_.size() && rtf_[at_] == '-')
            ++at_;
        while (at_ < rtf_.size() && isDigit(rtf_[at_]))
            ++at_;
        if (at_ > start && isDigit(rtf_[at_ - 1])) {
            // A parameter too long for a number is dropped: the file is outside input.
            long value = 0;
            if (std::from_chars(rtf_.data() + start, rtf_.data() + at_, value).ec == std::errc())
                parameter = value;
        } else {
            at_ = start;
        }
        // One space only ends the control word and is no text; a second one would be.
        if (at_ < rtf_.size() && rtf_[at_] == ' ')
            ++at_;
        controlWord(word, parameter);
    }

    void symbol(char c) {
        if (c == '\'') {
            int high = at_ < rtf_.size() ? hexValue(rtf_[at_]) : -1;
            int low = at_ + 1 < rtf_.size() ? hexValue(rtf_[at_ + 1]) : -1;
            // With fewer than two hex digits only the "\'" disappears, and what follows is read as
            // ordinary input.
            if (high >= 0 && low >= 0) {
                at_ += 2;
                byte(char(high * 16 + low));
            }
        } else if (c == '*') {
            // "\*" marks a destination that a reader may ignore if it does not know it, so the
            // whole group is left out.
            if (!groups_.empty())
                groups_.back().skipped = true;
        } else if (c == '~') {
            put(0xA0);
        } else if (c == '\\' || c == '{' || c == '}') {
            byte(c);
        } else if (c == '\n' || c == '\r') {
            // A backslash before a line break counts as a paragraph break. For "\r\n" only the
            // "\r" is used here; text() then ignores the bare "\n", so one break results.
            put('\n');
        }
    }

    // Handles the few words that affect the text; unknown ones, such as formatting, have no
    // effect.
    void controlWord(const std::string& word, std::optional<long> parameter) {
        if (skippedDestinations.contains(word)) {
            if (!groups_.empty())
                groups_.back().skipped = true;
        } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
            put('\n');
        } else if (word == "tab") {
            put('\t');
        } else if (word == "uc" && parameter && !groups_.empty()) {
            groups_.back().unicodeSkip = int(*parameter);
        } else if (word == "u" && parameter) {
            // RTF writes the number as signed 16 bits, so values above 32767 appear negative:
            // -10179 becomes 55357, which is 0xD83D.
            long scalar = *parameter < 0 ? *parameter + 65536 : *parameter;
            put(scalar >= 0 && scalar <= 0x10FFFF ? uint32_t(scalar) : 0xFFFD);
            // Set after put() and replacing any count left over, so the fallback belongs to the
            // latest character.
            skipFallback_ = groups_.empty() ? 1 : groups_.back().unicodeSkip;
        }
    }

    std::string_view rtf_;
    std::size_t at_ = 0;
    std::vector<Group> groups_;
    std::string pending_;
    std::string out_;
    int skipFallback_ = 0;
    std::optional<uint32_t> highHalf_;
};

// The decoded entity at the start of `text` ("&amp;…") and its length; nothing when it is none.
std::optional<std::pair<std::string, std::size_t>> entity(std::string_view text) {
    // Expects `text` to start with "&". A semicolon beyond index 10 is taken as unrelated, which
    // leaves the "&" as plain text.
    std::size_t end = text.find(';');
    if (end == std::string_view::npos || end > 10)
        return std::nullopt;
    std::string_view name = text.substr(1, end - 1);
    static const std::pair<std::string_view, uint32_t> named[] = {{"amp", '&'},  {"lt", '<'},    {"gt", '>'},
                                                                  {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
    std::optional<uint32_t> scalar;
    for (const auto& [entityName, value] : named)
        if (name == entityName)
            scalar = value;
    if (!scalar && name.size() > 1 && name[0] == '#') {
        // For "&#x20AC;" the digits are "20AC", read in base 16 as the euro sign, and the length
        // returned is 8. At most six checked digits keep std::stoul from throwing.
        bool hex = name[1] == 'x' || name[1] == 'X';
        std::string digits(name.substr(hex ? 2 : 1));
        if (!digits.empty() && digits.size() <= 6 &&
            std::all_of(digits.begin(), digits.end(), [&](char c) { return hex ? hexValue(c) >= 0 : isDigit(c); }))
            scalar = uint32_t(std::stoul(digits, nullptr, hex ? 16 : 10));
    }
    if (!scalar)
        return std::nullopt;
    std::string out;
    // No character: NUL, a UTF-16 half, or beyond Unicode.
    const bool valid = *scalar != 0 && (*scalar < 0xD800 || *scalar > 0xDFFF) && *scalar <= 0x10FFFF;
    UTF8::append(out, valid ? *scalar : 0xFFFD);
    return std::pair(out, end + 1);
}

// Takes the lower-case name, with the slash for closing tags: a paragraph breaks at "/p", not at
// "p".
bool breaksLine(std::string_view tag) {
    static const std::set<std::string, std::less<>> tags = {"br",  "/p",  "/div", "/li", "/h1", "/h2",
                                                            "/h3", "/h4", "/h5",  "/h6", "/tr", "/pre"};
    return tags.contains(tag);
}

// Appends text, a run of HTML white space counting as one space.
void appendCollapsed(std::string& out, char c) {
    bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    if (!space)
        out += c;
    else if (!out.empty() && out.back() != ' ' && out.back() != '\n')
        out += ' ';
}

// Only spaces, tabs and line breaks.
bool isBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// Each line without the spaces at its ends, and no blank lines at the start or end.
std::string trimmedLines(const std::string& text) {
    std::string out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        out += std::string(UTF8::trimmingWhitespace(line)) + "\n";
    // Every line got a line break above, so blank lines at either end show up as extra ones and
    // are cut. Blank lines in between stay.
    std::size_t first = out.find_first_not_of('\n');
    std::size_t last = out.find_last_not_of('\n');
    return first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
}

}  // namespace

std::string fromRTF(std::string_view rtf) {
    return RTFReader(rtf).text();
}

std::string fromHTML(std::string_view html) {
    std::string out;
    std::size_t at = 0;
    while (at < html.size()) {
        char c = html[at];
        if (c == '<') {
            std::size_t end = html.find('>', at);
            // A "<" that is never closed ends the document's text there.
            if (end == std::string_view::npos)
                break;
            std::string tag = Text::lowercased(html.substr(at + 1, end - at - 1));
            // For a closing tag the search starts after the slash, so "/p" keeps it, while "br/"
            // becomes "br" and attributes fall away.
            std::string name = tag.substr(0, tag.find_first_of(" \t\n\r/>", tag.starts_with('/') ? 1 : 0));
            at = end + 1;
            if (name == "script" || name == "style" || name == "title") {
                // Continues at the closing tag, which the loop then reads as an ordinary tag.
                // Without one the rest of the document is dropped.
                std::size_t close = Text::lowercased(html.substr(at)).find("</" + name);
                at = close == std::string::npos ? html.size() : at + close;
            } else if (breaksLine(name)) {
                while (!out.empty() && out.back() == ' ')
                    out.pop_back();
                out += '\n';
            }
        } else if (c == '&') {
            if (auto decoded = entity(html.substr(at))) {
                // Added without collapsing and stepped over, so a decoded "&lt;" cannot start a
                // tag.
                out += decoded->first;
                at += decoded->second;
            } else {
                out += c;
                ++at;
            }
        } else {
            appendCollapsed(out, c);
            ++at;
        }
    }
    return trimmedLines(out);
}

std::optional<std::string> read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    const std::string content = bytes.str();
    std::string_view start = content;
    if (start.starts_with("\xEF\xBB\xBF"))
        start.remove_prefix(3);
    // In a blank file the search finds nothing and returns npos; the minimum limits that to the
    // remaining size.
    start.remove_prefix(std::min(start.find_first_not_of(" \t\r\n"), start.size()));
    std::string text;
    // The html tag may stand behind a comment or an XML line, so it is looked for anywhere in the
    // first 512 bytes.
    std::string head = Text::lowercased(start.substr(0, 512));
    if (start.starts_with("{\\rtf"))
        text = fromRTF(content);
    else if (head.starts_with("<!doctype html") || head.find("<html") != std::string::npos)
        text = fromHTML(content);
    // HTML keeps the file's bytes: one in another encoding is no text either.
    if (isBlank(text) || !UTF8::isValid(text)) {
        // Reached by plain files, whose `text` is still empty, and by conversions that gave
        // nothing usable. The raw content, markup included, is used if it is valid UTF-8.
        if (!UTF8::isValid(content))
            return std::nullopt;
        text = content;
    }
    if (isBlank(text))
        return std::nullopt;
    return text;
}

}  // namespace klt::LicenseText
