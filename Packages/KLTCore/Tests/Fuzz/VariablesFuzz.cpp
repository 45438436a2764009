// Variable references in recipe texts; a resolved text stays within the
// size limit. Input: "name=value" lines NUL text.
#include "Fuzz/FuzzInput.h"
#include "RecipeEngine/Variables.h"

#include <algorithm>

using namespace klt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto input = fuzz::pieces(data, size, 2);
    Variables variables;
    std::string_view lines = input[0];
    while (!lines.empty()) {
        std::string_view line = lines.substr(0, lines.find('\n'));
        lines.remove_prefix(std::min(lines.size(), line.size() + 1));
        size_t equals = line.find('=');
        if (equals != std::string_view::npos)
            variables.set(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
    }
    try {
        std::string resolved = variables.resolve(input[1]);
        // A text without references may be longer than the limit; nothing inserted may make it so.
        fuzz::require(resolved.size() <= std::max(Variables::maxLength, input[1].size()),
                      "a resolved text stays within the limit");
    } catch (const Variables::UnresolvedError&) {
    }
    return 0;
}
