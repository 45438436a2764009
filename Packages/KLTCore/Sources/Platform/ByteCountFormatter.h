#pragma once

#include <cstdint>
#include <string>

namespace klt::ByteCountFormatter {

// A file size for people, in decimal units with a German decimal comma:
// "512 Byte", "12 KB", "1,2 MB", "4,29 GB", "1,5 TB".
std::string fileString(std::uint64_t bytes);

}  // namespace klt::ByteCountFormatter
