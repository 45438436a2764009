#pragma once

// The catalog index: which games exist and which Wine engines and graphics
// components they use. Plain value records; their JSON keys are the field
// names. Decoding checks the shape only (and that ids and paths are safe);
// format, schema, sequence and dates are checked by SignedIndex::verify.

#include "KLTFoundation/Date.h"
#include "KLTFoundation/JSONValue.h"
#include "KLTFoundation/SemVer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace klt {

// One downloadable file. sha256 is 64 lowercase hex digits, compared as text.
struct Artifact {
    std::string url{};  // absolute, or relative to the catalog's base URL
    std::string sha256{};
    int64_t size = 0;

    bool operator==(const Artifact&) const = default;
};

struct GameEntry {
    enum class Status { verified, beta, broken };

    struct TestedOn {
        std::string macOS{};
        std::string chip{};
        std::optional<std::string> note{};

        bool operator==(const TestedOn&) const = default;
    };

    std::string id{};  // one safe path component
    int64_t version = 0;  // of the game's package
    std::string title{};
    int64_t schemaVersion = 0;  // of the recipe in the package
    SemVer minAppVersion{{}};
    std::vector<std::string> requiredCapabilities{};
    Artifact package{};
    std::vector<std::string> engines{};  // engine references ("id@version")
    std::vector<std::string> components{};  // component references
    Status status = Status::verified;
    std::optional<std::vector<TestedOn>> testedOn{};

    // The status of its exact text ("verified", "beta", "broken"); nothing for any other.
    static std::optional<Status> parseStatus(std::string_view text);

    bool operator==(const GameEntry&) const = default;
};

struct EngineEntry {
    std::string id{};  // one safe path component
    std::string version{};  // free text, one safe path component
    std::string arch{};
    bool requiresRosetta = false;
    Artifact artifact{};
    std::string license{};
    std::optional<std::string> sourceURL{};
    std::optional<std::string> minMacOS{};
    std::optional<std::vector<std::string>> brokenOn{};

    // id, "@" and version: the name by which games refer to it.
    std::string ref() const { return id + "@" + version; }

    bool operator==(const EngineEntry&) const = default;
};

struct ComponentEntry {
    enum class Acquire { catalog, thirdParty, userImport };

    // What the component lays over an engine: from (in the component) to
    // (in the composed runtime), both safe relative paths.
    struct OverlaySpec {
        std::string from{};
        std::string to{};

        bool operator==(const OverlaySpec&) const = default;
    };

    std::string id{};  // one safe path component
    std::string version{};  // free text, one safe path component
    Acquire acquire = Acquire::catalog;
    std::optional<Artifact> artifact{};  // none: cannot be installed from the catalog
    std::optional<std::string> subpath{};  // member of a "tar.xz" archive; safe relative path
    std::string license{};
    std::optional<std::string> licenseURL{};
    std::optional<bool> requiresLicenseConsent{};
    std::optional<std::string> archiveFormat{};  // "tar.xz", else an Apple Archive
    std::optional<std::string> licenseFile{};  // inside the unpacked component; safe relative path
    std::vector<OverlaySpec> overlay{};
    std::optional<std::map<std::string, std::string>> env{};

    // id, "@" and version.
    std::string ref() const { return id + "@" + version; }

    // The acquire value of its exact text ("catalog", "thirdParty", "userImport").
    static std::optional<Acquire> parseAcquire(std::string_view text);

    bool operator==(const ComponentEntry&) const = default;
};

struct CatalogIndex {
    static constexpr std::string_view formatTag = "kaltris.catalog";
    // The highest index schema version this build understands.
    static constexpr int64_t supportedSchema = 1;

    // Built field by field, an index carries this build's format tag and schema.
    std::string format = std::string(formatTag);
    int64_t schemaVersion = supportedSchema;
    int64_t sequence = 0;  // publication counter; a client refuses an older one
    Date issuedAt{};
    Date expiresAt{};
    std::vector<GameEntry> games{};  // in catalog order
    std::vector<EngineEntry> engines{};
    std::vector<ComponentEntry> components{};

    // The first entry whose ref() is exactly the reference; nullptr when none is.
    const EngineEntry* engine(std::string_view ref) const;
    const ComponentEntry* component(std::string_view ref) const;

    bool operator==(const CatalogIndex&) const = default;
};

// The texts of the enumerations, as written in the index.
std::string_view rawValue(GameEntry::Status status);
std::string_view rawValue(ComponentEntry::Acquire acquire);

// JSON coding (see KLTFoundation/JSONCoding.h). Decoding refuses an id or
// version that is not one safe path component, and a relative path (subpath,
// licenseFile, overlay from/to) that is absolute or holds "..", with a
// DecodingError naming the key path.
void decode(const JSONValue& json, Artifact& out);
void decode(const JSONValue& json, GameEntry::Status& out);
void decode(const JSONValue& json, GameEntry::TestedOn& out);
void decode(const JSONValue& json, GameEntry& out);
void decode(const JSONValue& json, EngineEntry& out);
void decode(const JSONValue& json, ComponentEntry::Acquire& out);
void decode(const JSONValue& json, ComponentEntry::OverlaySpec& out);
void decode(const JSONValue& json, ComponentEntry& out);
void decode(const JSONValue& json, CatalogIndex& out);

JSONValue encode(const Artifact& value);
JSONValue encode(GameEntry::Status value);
JSONValue encode(const GameEntry::TestedOn& value);
JSONValue encode(const GameEntry& value);
JSONValue encode(const EngineEntry& value);
JSONValue encode(ComponentEntry::Acquire value);
JSONValue encode(const ComponentEntry::OverlaySpec& value);
JSONValue encode(const ComponentEntry& value);
JSONValue encode(const CatalogIndex& value);

}  // namespace klt

template <>
struct std::hash<klt::Artifact> {
    size_t operator()(const klt::Artifact& artifact) const;
};
