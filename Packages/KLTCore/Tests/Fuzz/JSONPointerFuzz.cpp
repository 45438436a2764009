// JSON pointers: set and merge on a parsed document, whose result must read back.
// Input: pointer NUL document NUL value.
#include "Fuzz/FuzzInput.h"
#include "KLTFoundation/JSONValue.h"

using namespace klt;

namespace {

// An unreadable result is turned into a failed property, so the finding names the step that
// produced the document.
void requireReadsBack(const JSONValue& document, const char* property) {
    try {
        fuzz::require(JSONValue::parse(document.serialized("\t", false)) == document, property);
    } catch (const JSONParseError&) {
        fuzz::require(false, property);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto input = fuzz::pieces(data, size, 3);
    JSONValue document, value;
    try {
        document = JSONValue::parse(input[1]);
        value = JSONValue::parse(input[2]);
    } catch (const JSONParseError&) {
        return 0;
    }
    for (bool createMissing : {false, true}) {
        // Both modes start from a fresh copy, so what the first pass changes cannot help or hinder
        // the second.
        JSONValue changed = document;
        try {
            changed.set(value, input[0], createMissing);
        } catch (const JSONPointerError&) {
            // A refused pointer must leave nothing behind, such as containers created on the way
            // to the failure. The loop then goes on, so the other mode is still tried.
            fuzz::require(changed == document, "failed set leaves the document unchanged");
            continue;
        }
        const JSONValue* written = changed.valueAt(input[0]);
        // The null check comes first, since the pointer is dereferenced only when the value was
        // found.
        fuzz::require(written && *written == value, "set value is found at its pointer");
        requireReadsBack(changed, "document after set reads back");
    }
    JSONValue merged = document;
    merged.merge(value);
    requireReadsBack(merged, "merged document reads back");
    return 0;
}
