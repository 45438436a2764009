#pragma once

#include "KLTFoundation/Date.h"
#include "Platform/Error.h"

#include <cstdint>
#include <string>
#include <variant>

namespace klt {

// Why a catalog key or index is not trusted. what() is the German message.
class CatalogError : public Error {
public:
    struct BadKey {  // "Schlüssel <keyId> ist ungültig"
        std::string keyId;
        bool operator==(const BadKey&) const = default;
    };
    struct UnknownKey {  // "Katalog ist mit unbekanntem Schlüssel <keyId> signiert"
        std::string keyId;
        bool operator==(const UnknownKey&) const = default;
    };
    struct UnsupportedAlgorithm {  // "Signaturverfahren <algorithm> wird nicht unterstützt"
        std::string algorithm;
        bool operator==(const UnsupportedAlgorithm&) const = default;
    };
    struct WrongFormat {  // "Unbekanntes Katalogformat <format>"
        std::string format;
        bool operator==(const WrongFormat&) const = default;
    };
    struct UnsupportedSchema {  // "Katalog-Schema <n> wird von dieser App-Version nicht unterstützt"
        int64_t schemaVersion = 0;
        bool operator==(const UnsupportedSchema&) const = default;
    };
    struct Rollback {  // "Katalog ist älter als der bekannte Stand (<got> < <known>)"
        int64_t got = 0;
        int64_t known = 0;
        bool operator==(const Rollback&) const = default;
    };
    struct Expired {  // "Katalog ist seit 2026-03-01 12:00:00 +0000 abgelaufen"
        Date expiresAt;
        bool operator==(const Expired&) const = default;
    };
    struct NotYetValid {  // "Katalog ist erst ab <issuedAt> gültig"
        Date issuedAt;
        bool operator==(const NotYetValid&) const = default;
    };
    struct BadSignature {  // "Katalog-Signatur ist ungültig"
        bool operator==(const BadSignature&) const = default;
    };

    using Reason = std::variant<BadKey, UnknownKey, UnsupportedAlgorithm, WrongFormat, UnsupportedSchema, Rollback,
                                Expired, NotYetValid, BadSignature>;

    explicit CatalogError(Reason reason);

    const Reason& reason() const { return reason_; }

    static std::string description(const Reason& reason);

    bool operator==(const CatalogError& other) const { return reason_ == other.reason_; }

private:
    Reason reason_;
};

}  // namespace klt
