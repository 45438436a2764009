/*
 * Maps the catalog records to and from JSON and finds engines and components by reference.
 * Decoding runs from the index down: each record reads its fields in order, nested records go
 * through their own overloads, and ids and paths are checked right after they are read. Encoding
 * mirrors this with the same keys. The enumerations pass through a pair of functions, text to
 * value and value to text, which must agree for a record to survive a round trip.
 */
#include "CatalogKit/CatalogModels.h"

#include "KLTFoundation/JSONCoding.h"
#include "KLTFoundation/SafeName.h"

#include <algorithm>

namespace klt {

namespace {

using JSONDecoding::Object;

template <class Entry>
const Entry* firstWithRef(const std::vector<Entry>& entries, std::string_view ref) {
    auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.ref() == ref; });
    return found == entries.end() ? nullptr : &*found;
}

// Reads a JSON string and converts it with the given parse function, from whose type Enum is
// deduced. Text that parse does not know throws instead of falling back to a default, so a
// misspelt status cannot pass as verified, the initial value of GameEntry::status.
template <class Enum>
Enum decodeEnum(const JSONValue& json, std::optional<Enum> (*parse)(std::string_view)) {
    std::string text = JSONDecoding::as<std::string>(json);
    std::optional<Enum> value = parse(text);
    if (!value)
        throw DecodingError::dataCorrupted("Unbekannter Wert " + JSONValue::quote(text));
    return *value;
}

}  // namespace

// The comparison is exact and case-sensitive: "Beta" gives nullopt, which decodeEnum turns into a
// DecodingError. These texts have to match those of rawValue.
std::optional<GameEntry::Status> GameEntry::parseStatus(std::string_view text) {
    if (text == "verified")
        return Status::verified;
    if (text == "beta")
        return Status::beta;
    if (text == "broken")
        return Status::broken;
    return std::nullopt;
}

std::optional<ComponentEntry::Acquire> ComponentEntry::parseAcquire(std::string_view text) {
    if (text == "catalog")
        return Acquire::catalog;
    if (text == "thirdParty")
        return Acquire::thirdParty;
    if (text == "userImport")
        return Acquire::userImport;
    return std::nullopt;
}

// Inverse of parseStatus. The views refer to string literals, so they stay valid for the whole run
// of the program.
std::string_view rawValue(GameEntry::Status status) {
    switch (status) {
    case GameEntry::Status::verified:
        return "verified";
    case GameEntry::Status::beta:
        return "beta";
    case GameEntry::Status::broken:
        return "broken";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast. Leaving out a
    // default case lets compilers warn when a new enumerator is not handled above.
    return {};
}

std::string_view rawValue(ComponentEntry::Acquire acquire) {
    switch (acquire) {
    case ComponentEntry::Acquire::catalog:
        return "catalog";
    case ComponentEntry::Acquire::thirdParty:
        return "thirdParty";
    case ComponentEntry::Acquire::userImport:
        return "userImport";
    }
    return {};
}

// Games hold references as plain text and decoding does not resolve them, so a caller has to
// expect nullptr for a reference that names no entry.
const EngineEntry* CatalogIndex::engine(std::string_view ref) const {
    return firstWithRef(engines, ref);
}

const ComponentEntry* CatalogIndex::component(std::string_view ref) const {
    return firstWithRef(components, ref);
}

// ---- decoding ----

void decode(const JSONValue& json, Artifact& out) {
    Object object(json);
    object.required("url", out.url);
    object.required("sha256", out.sha256);
    object.required("size", out.size);
}

void decode(const JSONValue& json, GameEntry::Status& out) {
    out = decodeEnum(json, &GameEntry::parseStatus);
}

void decode(const JSONValue& json, GameEntry::TestedOn& out) {
    Object object(json);
    object.required("macOS", out.macOS);
    object.required("chip", out.chip);
    object.optional("note", out.note);
}

// Only the id gets a path check, since a game's version is an integer, unlike the textual versions
// of engines and components. On an exception out may be partly filled and should be dropped.
void decode(const JSONValue& json, GameEntry& out) {
    Object object(json);
    object.required("id", out.id);
    SafeName::requireDecodedComponent(out.id, "id", "Spiel-ID");
    object.required("version", out.version);
    object.required("title", out.title);
    object.required("schemaVersion", out.schemaVersion);
    object.required("minAppVersion", out.minAppVersion);
    object.required("requiredCapabilities", out.requiredCapabilities);
    object.required("package", out.package);
    object.required("engines", out.engines);
    object.required("components", out.components);
    object.required("status", out.status);
    object.optional("testedOn", out.testedOn);
}

// Both halves of ref() are checked as path components, each directly after it is read, so the
// error concerns the first bad field in this order.
void decode(const JSONValue& json, EngineEntry& out) {
    Object object(json);
    object.required("id", out.id);
    SafeName::requireDecodedComponent(out.id, "id", "Engine-ID");
    object.required("version", out.version);
    SafeName::requireDecodedComponent(out.version, "version", "Engine-Version");
    object.required("arch", out.arch);
    object.required("requiresRosetta", out.requiresRosetta);
    object.required("artifact", out.artifact);
    object.required("license", out.license);
    object.optional("sourceURL", out.sourceURL);
    object.optional("minMacOS", out.minMacOS);
    object.optional("brokenOn", out.brokenOn);
}

void decode(const JSONValue& json, ComponentEntry::Acquire& out) {
    out = decodeEnum(json, &ComponentEntry::parseAcquire);
}

// Relative paths may have several components, so they go through requireDecodedRelativePath
// instead of the single-component check used for ids.
void decode(const JSONValue& json, ComponentEntry::OverlaySpec& out) {
    Object object(json);
    object.required("from", out.from);
    SafeName::requireDecodedRelativePath(out.from, "from");
    object.required("to", out.to);
    SafeName::requireDecodedRelativePath(out.to, "to");
}

void decode(const JSONValue& json, ComponentEntry& out) {
    Object object(json);
    object.required("id", out.id);
    SafeName::requireDecodedComponent(out.id, "id", "Komponenten-ID");
    object.required("version", out.version);
    SafeName::requireDecodedComponent(out.version, "version", "Komponenten-Version");
    // acquire and artifact are read independently: an entry with "catalog" and no artifact still
    // decodes, so users of the record must test artifact themselves.
    object.required("acquire", out.acquire);
    object.optional("artifact", out.artifact);
    object.optional("subpath", out.subpath);
    // An absent subpath is allowed and skips the check; the test also keeps the empty optional
    // from being dereferenced. licenseFile below follows the same pattern.
    if (out.subpath)
        SafeName::requireDecodedRelativePath(*out.subpath, "subpath");
    object.required("license", out.license);
    object.optional("licenseURL", out.licenseURL);
    object.optional("requiresLicenseConsent", out.requiresLicenseConsent);
    object.optional("archiveFormat", out.archiveFormat);
    object.optional("licenseFile", out.licenseFile);
    if (out.licenseFile)
        SafeName::requireDecodedRelativePath(*out.licenseFile, "licenseFile");
    object.required("overlay", out.overlay);
    object.optional("env", out.env);
}

// The fields are required although CatalogIndex has defaults for format and schemaVersion. Those
// defaults serve indexes built in code and must not stand in for values absent from a file.
void decode(const JSONValue& json, CatalogIndex& out) {
    Object object(json);
    object.required("format", out.format);
    object.required("schemaVersion", out.schemaVersion);
    object.required("sequence", out.sequence);
    object.required("issuedAt", out.issuedAt);
    object.required("expiresAt", out.expiresAt);
    object.required("games", out.games);
    object.required("engines", out.engines);
    object.required("components", out.components);
}

// ---- encoding ----

JSONValue encode(const Artifact& value) {
    return JSONEncoding::Object().add("url", value.url).add("sha256", value.sha256).add("size", value.size).take();
}

JSONValue encode(GameEntry::Status value) {
    return JSONValue::string(std::string(rawValue(value)));
}

JSONValue encode(const GameEntry::TestedOn& value) {
    return JSONEncoding::Object().add("macOS", value.macOS).add("chip", value.chip).add("note", value.note).take();
}

// The keys must stay identical to those in the matching decode. A new field needs a line in both
// functions, while the defaulted operator== picks it up by itself.
JSONValue encode(const GameEntry& value) {
    return JSONEncoding::Object()
        .add("id", value.id)
        .add("version", value.version)
        .add("title", value.title)
        .add("schemaVersion", value.schemaVersion)
        .add("minAppVersion", value.minAppVersion)
        .add("requiredCapabilities", value.requiredCapabilities)
        .add("package", value.package)
        .add("engines", value.engines)
        .add("components", value.components)
        .add("status", value.status)
        .add("testedOn", value.testedOn)
        .take();
}

JSONValue encode(const EngineEntry& value) {
    return JSONEncoding::Object()
        .add("id", value.id)
        .add("version", value.version)
        .add("arch", value.arch)
        .add("requiresRosetta", value.requiresRosetta)
        .add("artifact", value.artifact)
        .add("license", value.license)
        .add("sourceURL", value.sourceURL)
        .add("minMacOS", value.minMacOS)
        .add("brokenOn", value.brokenOn)
        .take();
}

JSONValue encode(ComponentEntry::Acquire value) {
    return JSONValue::string(std::string(rawValue(value)));
}

JSONValue encode(const ComponentEntry::OverlaySpec& value) {
    return JSONEncoding::Object().add("from", value.from).add("to", value.to).take();
}

JSONValue encode(const ComponentEntry& value) {
    return JSONEncoding::Object()
        .add("id", value.id)
        .add("version", value.version)
        .add("acquire", value.acquire)
        .add("artifact", value.artifact)
        .add("subpath", value.subpath)
        .add("license", value.license)
        .add("licenseURL", value.licenseURL)
        .add("requiresLicenseConsent", value.requiresLicenseConsent)
        .add("archiveFormat", value.archiveFormat)
        .add("licenseFile", value.licenseFile)
        .add("overlay", value.overlay)
        .add("env", value.env)
        .take();
}

// The order of these calls does not set the order in an index file, because SignedIndex::encode
// asks for sorted keys.
JSONValue encode(const CatalogIndex& value) {
    return JSONEncoding::Object()
        .add("format", value.format)
        .add("schemaVersion", value.schemaVersion)
        .add("sequence", value.sequence)
        .add("issuedAt", value.issuedAt)
        .add("expiresAt", value.expiresAt)
        .add("games", value.games)
        .add("engines", value.engines)
        .add("components", value.components)
        .take();
}

}  // namespace klt

// Hashes the same three fields that operator== compares, so equal artifacts get equal hashes. A
// field added to Artifact may be left out here without breaking that, at the price of more
// collisions.
size_t std::hash<klt::Artifact>::operator()(const klt::Artifact& artifact) const {
    size_t seed = std::hash<std::string>()(artifact.url);
    // Each step mixes shifted copies of the running seed into the next part, which makes the
    // result depend on the order of the fields. For a seed of 4 the shifts contribute 256 and 1.
    // The added constant keeps a seed and part that are both 0 from leaving the seed at 0.
    for (size_t part : {std::hash<std::string>()(artifact.sha256), std::hash<int64_t>()(artifact.size)})
        seed ^= part + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    return seed;
}
