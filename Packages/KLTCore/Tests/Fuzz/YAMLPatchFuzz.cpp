// YAML settings files: reading and setting a value at a dotted path.
// Input: path NUL value NUL text.
#include "Fuzz/FuzzInput.h"
#include "KLTFoundation/YAMLPatch.h"

using namespace klt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto input = fuzz::pieces(data, size, 3);
    YAMLPatch::get(input[0], input[2]);
    try {
        std::string changed = YAMLPatch::set(input[0], input[1], input[2]);
        YAMLPatch::get(input[0], changed);
    } catch (const YAMLPatch::Error&) {
    }
    return 0;
}
