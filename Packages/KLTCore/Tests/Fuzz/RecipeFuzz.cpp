// Recipes: decoding, and that an encoded recipe decodes as the same recipe.
#include "Fuzz/FuzzInput.h"
#include "KLTFoundation/JSONCoding.h"
#include "RecipeEngine/Recipe.h"

using namespace klt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Recipe recipe;
    try {
        recipe = JSONCoding::decode<Recipe>(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const Error&) {
        // Input that is no recipe ends the run here, so the round trip starts from a decoded
        // recipe.
        return 0;
    }
    try {
        // A failed comparison aborts inside require. The catch below therefore handles just errors
        // thrown by encoding or by the second decoding.
        fuzz::require(JSONCoding::decode<Recipe>(JSONCoding::encode(recipe)) == recipe, "recipe reads back");
    } catch (const Error&) {
        fuzz::require(false, "an encoded recipe decodes");
    }
    return 0;
}
