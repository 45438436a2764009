/*
 * Formats 16 bytes of kernel randomness as an upper-case version 4 UUID.
 */
#include "Platform/UUID.h"

#include "Platform/Error.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace klt::UUID {

std::string make() {
    std::array<std::uint8_t, 16> bytes{};
    if (getrandom(bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
        throw systemError("Zufallszahlen", errno);
    // Byte 6 carries the version in its upper half, so 0xAB becomes 0x4B; byte 8 carries the
    // variant in its top two bits, so 0xFF becomes 0xBF.
    bytes[6] = std::uint8_t((bytes[6] & 0x0F) | 0x40);
    bytes[8] = std::uint8_t((bytes[8] & 0x3F) | 0x80);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += hex[bytes[i] >> 4];
        text += hex[bytes[i] & 0xF];
    }
    return text;
}

}  // namespace klt::UUID
