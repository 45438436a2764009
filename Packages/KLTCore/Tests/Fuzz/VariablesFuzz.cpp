// Variable references in recipe texts. Input: "name=value" lines NUL text.
#include "Fuzz/FuzzInput.h"
#include "RecipeEngine/Variables.h"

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
        variables.resolve(input[1]);
    } catch (const Variables::UnresolvedError&) {
    }
    return 0;
}
