/*
 * Turns the structured reason of a catalog failure into its German message. The constructor
 * formats the text once for the base class and keeps the reason beside it, so callers can show
 * what() or inspect reason() without parsing text.
 */
#include "CatalogKit/CatalogError.h"

namespace klt {

namespace {

// Visitor with one overload for each alternative of Reason. std::visit needs them all, so a new
// alternative without an overload here does not compile.
struct Describe {
    std::string operator()(const CatalogError::BadKey& c) const { return "Schlüssel " + c.keyId + " ist ungültig"; }
    std::string operator()(const CatalogError::UnknownKey& c) const {
        return "Katalog ist mit unbekanntem Schlüssel " + c.keyId + " signiert";
    }
    std::string operator()(const CatalogError::UnsupportedAlgorithm& c) const {
        return "Signaturverfahren " + c.algorithm + " wird nicht unterstützt";
    }
    std::string operator()(const CatalogError::WrongFormat& c) const { return "Unbekanntes Katalogformat " + c.format; }
    std::string operator()(const CatalogError::UnsupportedSchema& c) const {
        return "Katalog-Schema " + std::to_string(c.schemaVersion) + " wird von dieser App-Version nicht unterstützt";
    }
    // A got of 4 with a known of 7 ends in "(4 < 7)".
    std::string operator()(const CatalogError::Rollback& c) const {
        return "Katalog ist älter als der bekannte Stand (" + std::to_string(c.got) + " < " + std::to_string(c.known) +
               ")";
    }
    std::string operator()(const CatalogError::Expired& c) const {
        return "Katalog ist seit " + c.expiresAt.description() + " abgelaufen";
    }
    std::string operator()(const CatalogError::NotYetValid& c) const {
        return "Katalog ist erst ab " + c.issuedAt.description() + " gültig";
    }
    std::string operator()(const CatalogError::BadSignature&) const { return "Katalog-Signatur ist ungültig"; }
};

}  // namespace

// The base class is initialised before reason_, so the message is built while reason still holds
// its value; the move comes after.
CatalogError::CatalogError(Reason reason) : Error(description(reason)), reason_(std::move(reason)) {}

std::string CatalogError::description(const Reason& reason) {
    return std::visit(Describe(), reason);
}

}  // namespace klt
