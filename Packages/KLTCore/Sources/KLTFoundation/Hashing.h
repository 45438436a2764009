#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace klt {

// Incremental SHA-256, for data that arrives in pieces.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    // The digest as 64 lowercase hex characters; the hash is spent afterwards.
    std::string finalHex();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

namespace Hashing {

// SHA-256 of the bytes as lowercase hex.
std::string sha256(std::string_view bytes);

// SHA-256 of a file's contents, read in 4 MiB chunks. Throws when the file
// cannot be opened or read; never returns a partial digest.
std::string sha256(const std::filesystem::path& file);

}  // namespace Hashing

}  // namespace klt
