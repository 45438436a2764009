#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

// What the libFuzzer harnesses share: one input read as several texts, and
// properties whose failure counts as a finding like a crash does.
namespace klt::fuzz {

// The input cut at its first count - 1 NUL bytes; missing pieces are empty,
// and the last piece keeps any further NUL bytes.
inline std::vector<std::string_view> pieces(const uint8_t* data, size_t size, size_t count) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> result;
    for (size_t i = 0; i + 1 < count; ++i) {
        size_t end = rest.find('\0');
        result.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    result.push_back(rest);
    return result;
}

inline void require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "Eigenschaft verletzt: %s\n", property);
        std::abort();
    }
}

}  // namespace klt::fuzz
