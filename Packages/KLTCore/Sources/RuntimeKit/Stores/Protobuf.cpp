/*
 * Splits a protocol-buffer message into a flat list of numbered fields. The parsing loop shares
 * one cursor with two low-level readers, which advance it past what they consume, and a failure at
 * any point discards the whole list. Nested messages stay as raw bytes until a caller asks for
 * them, which runs the same loop over those bytes.
 */
#include "RuntimeKit/Stores/Protobuf.h"

#include "KLTFoundation/UTF8.h"

#include <bit>

namespace klt::Protobuf {

namespace {

// Reads from `at` onwards; `at` moves past what was read.
std::optional<uint64_t> readVarint(std::string_view bytes, size_t& at) {
    // Groups of seven bits arrive lowest first: AC 02 gives 0x2C | (2 << 7) = 300.
    uint64_t value = 0;
    for (int index = 0; index < 10; ++index) {
        if (at >= bytes.size())
            return std::nullopt;
        auto byte = static_cast<uint8_t>(bytes[at++]);
        // Nine bytes fill 63 bits, so the tenth supplies only bit 63; its other payload bits are
        // dropped.
        if (index == 9) {
            if (byte & 0x80)
                return std::nullopt;
            return value | (uint64_t(byte & 1) << 63);
        }
        value |= uint64_t(byte & 0x7f) << (7 * index);
        if (!(byte & 0x80))
            return value;
    }
    return std::nullopt;
}

std::optional<uint64_t> readLittleEndian(std::string_view bytes, size_t& at, size_t width) {
    // The cursor never exceeds the size, so this subtraction cannot wrap.
    if (bytes.size() - at < width)
        return std::nullopt;
    uint64_t value = 0;
    for (size_t index = 0; index < width; ++index)
        value |= uint64_t(static_cast<uint8_t>(bytes[at + index])) << (8 * index);
    at += width;
    return value;
}

}  // namespace

std::optional<std::vector<Field>> fields(std::string_view bytes) {
    std::vector<Field> result;
    size_t at = 0;
    while (at < bytes.size()) {
        std::optional<uint64_t> key = readVarint(bytes, at);
        // The low three bits are the wire type, so a key below 8 means field number 0. Key 0x12
        // gives number 2, type 2.
        if (!key || *key < 8 || *key > 0xffffffffu)
            return std::nullopt;
        Field field{.number = *key >> 3};
        switch (*key & 7) {
        case 0:
            field.varint = readVarint(bytes, at);
            if (!field.varint)
                return std::nullopt;
            break;
        case 1:
            field.fixed64 = readLittleEndian(bytes, at, 8);
            if (!field.fixed64)
                return std::nullopt;
            break;
        case 2: {
            std::optional<uint64_t> length = readVarint(bytes, at);
            // Comparing with the remaining bytes avoids the overflow that adding a huge length to
            // the cursor could cause.
            if (!length || *length > bytes.size() - at)
                return std::nullopt;
            field.bytes = std::string(bytes.substr(at, *length));
            at += *length;
            break;
        }
        case 5:
            field.varint = readLittleEndian(bytes, at, 4);
            if (!field.varint)
                return std::nullopt;
            break;
        default:
            return std::nullopt;
        }
        result.push_back(std::move(field));
    }
    return result;
}

// The result points into the caller's vector and is valid only while that vector is alive and
// unchanged.
const Field* first(const std::vector<Field>& fields, uint64_t number) {
    for (const Field& field : fields)
        if (field.number == number)
            return &field;
    return nullptr;
}

std::optional<std::vector<Field>> Field::message() const {
    if (!bytes)
        return std::nullopt;
    // Present but empty content gives an empty list, not nothing.
    return fields(*bytes);
}

std::optional<std::string> Field::string() const {
    if (!bytes || !UTF8::isValid(*bytes))
        return std::nullopt;
    return *bytes;
}

std::optional<double> Field::doubleValue() const {
    if (!fixed64)
        return std::nullopt;
    return std::bit_cast<double>(*fixed64);
}

}  // namespace klt::Protobuf
