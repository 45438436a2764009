#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace klt {

// A dotted version of integers. Text after the first "-" is ignored; missing
// components count as 0, so 1.0 == 1.0.0 == 1.
class SemVer {
public:
    explicit SemVer(std::vector<int64_t> parts) : parts_(std::move(parts)) {}

    // Nothing when the text holds no version.
    static std::optional<SemVer> parse(std::string_view text);

    const std::vector<int64_t>& parts() const { return parts_; }
    std::string description() const;

    std::strong_ordering operator<=>(const SemVer& other) const;
    bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }

    // Hash of the parts without trailing zeros, so equal versions hash alike.
    size_t hash() const;

private:
    std::vector<int64_t> parts_;
};

}  // namespace klt

template <>
struct std::hash<klt::SemVer> {
    size_t operator()(const klt::SemVer& version) const { return version.hash(); }
};
