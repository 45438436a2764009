#pragma once

#include "Platform/Error.h"

#include <string>
#include <string_view>

// Ed25519 signing keys (RFC 8032), backed by OpenSSL.
namespace klt::Ed25519 {

// A key of the wrong size, or a key or signature that OpenSSL cannot use.
class CryptoError : public Error {
public:
    using Error::Error;
};

class PublicKey {
public:
    static constexpr size_t size = 32;

    // The raw 32-byte key; any other length throws CryptoError.
    explicit PublicKey(std::string_view rawRepresentation);

    const std::string& rawRepresentation() const { return raw_; }

    // Whether signature is a valid signature of exactly these bytes.
    bool isValidSignature(std::string_view signature, std::string_view data) const;

    bool operator==(const PublicKey&) const = default;

private:
    std::string raw_;
};

class PrivateKey {
public:
    static constexpr size_t size = 32;

    // A fresh random key.
    static PrivateKey generate();

    // The raw 32-byte seed; any other length throws CryptoError.
    explicit PrivateKey(std::string_view rawRepresentation);
    PrivateKey(const PrivateKey&) = default;
    PrivateKey& operator=(const PrivateKey&) = default;
    ~PrivateKey();  // wipes the seed

    const std::string& rawRepresentation() const { return raw_; }
    PublicKey publicKey() const;

    // The 64-byte signature of the bytes.
    std::string signature(std::string_view data) const;

private:
    std::string raw_;
};

}  // namespace klt::Ed25519
