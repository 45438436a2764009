// YAML settings files: reading and setting a value at a dotted path; a value
// set reads back, and setting it again changes nothing.
// Input: path NUL value NUL text.
#include "Fuzz/FuzzInput.h"
#include "KLTFoundation/YAMLPatch.h"

using namespace klt;

namespace {

// A value as the patcher writes it and reads it back: one line, no comment,
// and no blank of any kind around it (it starts and ends in visible ASCII).
bool plainValue(std::string_view value) {
    auto visible = [](char c) { return c > ' ' && c < 0x7f; };
    return !value.empty() && value.find_first_of("\r\n#") == std::string_view::npos && visible(value.front()) &&
           visible(value.back());
}

// Keys of letters, digits, "_" and "-", not starting with "-" (a list item's
// mark), joined by single dots.
bool plainPath(std::string_view path) {
    bool keyStart = true;
    for (char c : path) {
        bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    (c == '-' && !keyStart);
        if (!word && (c != '.' || keyStart))
            return false;
        keyStart = c == '.';
    }
    return !path.empty() && !keyStart;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto input = fuzz::pieces(data, size, 3);
    YAMLPatch::get(input[0], input[2]);
    std::string changed;
    try {
        changed = YAMLPatch::set(input[0], input[1], input[2]);
    } catch (const YAMLPatch::Error&) {
        return 0;
    }
    std::optional<std::string> read = YAMLPatch::get(input[0], changed);
    if (plainPath(input[0]) && plainValue(input[1])) {
        fuzz::require(read == std::string(input[1]), "a value set reads back");
        fuzz::require(YAMLPatch::set(input[0], input[1], changed) == changed, "setting twice changes nothing");
    }
    return 0;
}
