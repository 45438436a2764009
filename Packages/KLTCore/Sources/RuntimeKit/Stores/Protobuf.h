#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A reader of the protocol-buffer wire format, for files that other programs
// write. It reads one message level at a time and never descends by itself, so
// nesting goes only as deep as its caller asks; it never reads past the bytes
// it was given, and malformed input gives nothing rather than a crash.
namespace klt::Protobuf {

struct Field {
    uint64_t number = 0;
    // Exactly one of the three is present.
    std::optional<uint64_t> varint{};  // wire type 0, and the value of a 32-bit field (wire type 5)
    std::optional<uint64_t> fixed64{};  // wire type 1
    std::optional<std::string> bytes{};  // wire type 2

    // The content read as a message; nothing without content or when it does not parse.
    std::optional<std::vector<Field>> message() const;
    // The content as UTF-8 text; nothing without content or when it is not valid UTF-8.
    std::optional<std::string> string() const;
    // The 64-bit value as an IEEE 754 double by its bit pattern.
    std::optional<double> doubleValue() const;

    bool operator==(const Field&) const = default;
};

// The fields of one message in the order they stand; nothing when the bytes are
// not a well-formed message (field number 0 or above 2^32-1, groups, unknown
// wire types, a varint longer than ten bytes, a value past the end).
std::optional<std::vector<Field>> fields(std::string_view bytes);

// The first field with the number, if any.
const Field* first(const std::vector<Field>& fields, uint64_t number);

}  // namespace klt::Protobuf
