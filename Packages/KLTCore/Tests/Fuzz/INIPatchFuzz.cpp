// INI settings files: setting a key in a section.
// Input: section NUL key NUL value NUL text.
#include "Fuzz/FuzzInput.h"
#include "RecipeEngine/INIPatch.h"

using namespace klt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto input = fuzz::pieces(data, size, 4);
    INIPatch::set(input[0], input[1], input[2], input[3]);
    return 0;
}
