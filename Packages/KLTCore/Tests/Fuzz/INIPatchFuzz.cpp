// INI settings files: setting a key in a section; setting it again changes
// nothing, as long as no name or value holds a line break.
// Input: section NUL key NUL value NUL text.
#include "Fuzz/FuzzInput.h"
#include "RecipeEngine/INIPatch.h"

#include <algorithm>

using namespace klt;

namespace {

bool oneLine(std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos;
}

// A name that reads back as itself: printable ASCII without "=", brackets,
// comment marks or blanks around it.
bool plainName(std::string_view name) {
    return !name.empty() && name.front() != ' ' && name.back() != ' ' &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= ' ' && c < 0x7f; }) &&
           name.find_first_of("=[];#") == std::string_view::npos;
}

// The rule keeps the line-break style: it is defined for CR LF or LF alone.
bool plainBreaks(std::string_view text) {
    for (size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 1))
        if (at + 1 == text.size() || text[at + 1] != '\n')
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto input = fuzz::pieces(data, size, 4);
    std::string changed = INIPatch::set(input[0], input[1], input[2], input[3]);
    if (plainName(input[0]) && plainName(input[1]) && oneLine(input[2]) && plainBreaks(input[3]))
        fuzz::require(INIPatch::set(input[0], input[1], input[2], changed) == changed, "setting twice changes nothing");
    return 0;
}
