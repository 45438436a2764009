/*
 * Translates between "component.json" and the manifest structs. Decoding checks the names as well
 * as the shape, so a loaded manifest can be used to build paths, while encoding writes the fields
 * as they are.
 */
#include "RuntimeKit/Provisioning/ComponentManifest.h"

#include "KLTFoundation/JSONCoding.h"
#include "KLTFoundation/SafeName.h"
#include "Platform/AtomicFile.h"
#include "Platform/Files.h"

namespace klt {

namespace {

const char* const manifestName = "component.json";

}  // namespace

void decode(const JSONValue& json, ComponentManifest::Overlay& out) {
    JSONDecoding::Object object(json);
    object.required("from", out.from);
    object.required("to", out.to);
    // Both paths get joined to a folder later, so they are checked here, before a caller can see
    // them.
    SafeName::requireDecodedRelativePath(out.from, "from");
    SafeName::requireDecodedRelativePath(out.to, "to");
}

void decode(const JSONValue& json, ComponentManifest& out) {
    JSONDecoding::Object object(json);
    object.required("id", out.id);
    object.required("version", out.version);
    object.optional("license", out.license);
    // Must be present even for a component without rules, unlike "license" and "env", which may be
    // absent.
    object.required("overlay", out.overlay);
    object.optional("env", out.env);
    SafeName::requireDecodedComponent(out.id, "id", "Komponenten-ID");
    SafeName::requireDecodedComponent(out.version, "version", "Komponenten-Version");
}

JSONValue encode(const ComponentManifest::Overlay& overlay) {
    return JSONEncoding::Object().add("from", overlay.from).add("to", overlay.to).take();
}

JSONValue encode(const ComponentManifest& manifest) {
    return JSONEncoding::Object()
        .add("id", manifest.id)
        .add("version", manifest.version)
        .add("license", manifest.license)
        .add("overlay", manifest.overlay)
        .add("env", manifest.env)
        .take();
}

// Read and decoding errors reach the caller; no empty manifest stands in for a broken one.
ComponentManifest ComponentManifest::load(const std::filesystem::path& folder) {
    return JSONCoding::decode<ComponentManifest>(Files::readDocument(folder / manifestName));
}

void ComponentManifest::save(const std::filesystem::path& folder) const {
    JSONCoding::OutputFormatting formatting{.prettyPrinted = true, .sortedKeys = true, .withoutEscapingSlashes = true};
    AtomicFile::write(folder / manifestName, JSONCoding::encode(*this, formatting));
}

}  // namespace klt
