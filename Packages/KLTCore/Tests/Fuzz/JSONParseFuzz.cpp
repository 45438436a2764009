// JSON text: parsing, and that what the writers write reads back as the same document.
#include "Fuzz/FuzzInput.h"
#include "KLTFoundation/JSONCoding.h"
#include "KLTFoundation/JSONValue.h"

using namespace klt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    JSONValue document;
    try {
        document = JSONValue::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const JSONParseError&) {
        // Text that the parser refuses is an ordinary outcome and no finding. Another exception
        // type is not caught and ends the run as a crash.
        return 0;
    }
    // This and the later parses stand outside the try block, so a writer that emits unreadable
    // text ends the run with an uncaught JSONParseError.
    fuzz::require(JSONValue::parse(document.serialized("  ", true)) == document, "serialized reads back");
    fuzz::require(JSONValue::parse(JSONCoding::write(document)) == document, "compact form reads back");
    JSONCoding::OutputFormatting index{.prettyPrinted = true, .sortedKeys = true, .withoutEscapingSlashes = true};
    JSONValue sorted = JSONValue::parse(JSONCoding::write(document, index));
    // The second pass starts from the sorted form, so the property asks for a fixed point, not for
    // equality with the input.
    fuzz::require(JSONValue::parse(JSONCoding::write(sorted, index)) == sorted, "sorted form is stable");
    if (document.doubleValue())
        fuzz::require(JSONValue::parse(JSONCoding::write(document)).doubleValue() == document.doubleValue(),
                      "number keeps its value");
    return 0;
}
