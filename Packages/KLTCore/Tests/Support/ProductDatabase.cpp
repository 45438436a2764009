/*
 * Builds protobuf wire data by string concatenation: each field is a varint tag, (number << 3) |
 * wire type, followed by its payload. Nested messages are encoded first and then wrapped by
 * bytesField(), which needs their finished length.
 */
#include "Support/ProductDatabase.h"

#include <cstring>

namespace klt::test {

std::string varint(uint64_t value) {
    std::string out;
    do {
        // Seven bits go out at a time, lowest first, with the top bit set while more follow: 300
        // becomes AC 02. Zero still yields one byte.
        out += static_cast<char>((value & 0x7f) | (value > 0x7f ? 0x80 : 0));
        value >>= 7;
    } while (value);
    return out;
}

std::string varintField(int number, uint64_t value) {
    return varint(uint64_t(number) << 3) + varint(value);
}

std::string bytesField(int number, const std::string& content) {
    return varint((uint64_t(number) << 3) | 2) + varint(content.size()) + content;
}

std::string doubleField(int number, double value) {
    uint64_t pattern;
    std::memcpy(&pattern, &value, sizeof value);
    std::string out = varint((uint64_t(number) << 3) | 1);
    // Lowest byte first, as the format demands: 1.0 ends in F0 3F.
    for (int index = 0; index < 8; ++index)
        out += static_cast<char>(pattern >> (8 * index));
    return out;
}

std::string productMessage(const ProductSpec& spec) {
    std::string state = bytesField(1, varintField(1, spec.installed) + varintField(2, spec.playable));
    // An absent progress omits the field, whereas 0.0 is written.
    if (spec.progress)
        state += bytesField(4, varintField(1, 7) + doubleField(2, *spec.progress));
    std::string message = bytesField(1, spec.uid) + bytesField(2, spec.code);
    if (spec.path)
        message += bytesField(3, bytesField(1, *spec.path));
    return message + bytesField(4, state) + varintField(9, 3);
}

std::string productDatabase(const std::vector<ProductSpec>& products) {
    std::string file = bytesField(2, "ignored");
    for (const ProductSpec& product : products)
        file += bytesField(1, productMessage(product));
    return file;
}

}  // namespace klt::test
