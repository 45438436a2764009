#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace klt::test {

// A small protobuf encoder for "product.db" fixtures.
std::string varint(uint64_t value);
std::string varintField(int number, uint64_t value);
std::string bytesField(int number, const std::string& content);
std::string doubleField(int number, double value);

// One product record of a "product.db" file.
struct ProductSpec {
    std::string uid;
    std::string code;
    std::optional<std::string> path{};
    bool installed = false;
    bool playable = false;
    std::optional<double> progress{};
};

// The encoded product message, with its install path, state and progress.
std::string productMessage(const ProductSpec& spec);

// A whole "product.db" file: an ignored field, then the products in order.
std::string productDatabase(const std::vector<ProductSpec>& products);

}  // namespace klt::test
