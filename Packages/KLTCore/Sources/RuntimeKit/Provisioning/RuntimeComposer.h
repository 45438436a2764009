#pragma once

#include "KLTFoundation/DataRoot.h"
#include "KLTFoundation/JSONValue.h"
#include "Platform/Error.h"
#include "RuntimeKit/Provisioning/ComponentManifest.h"
#include "RuntimeKit/Provisioning/EngineInstall.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// A game's own Wine runtime: a clone of an installed engine with the files of
// its components laid over it, in "runtime/<name>" of the game's container.
namespace klt::RuntimeComposer {

// What a runtime folder was built from: ".klt-runtime.json" in it.
struct Stamp {
    std::string engine{};
    // The component references in composition order.
    std::vector<std::string> components{};
    std::string engineFingerprint{};

    bool operator==(const Stamp&) const = default;
};

void decode(const JSONValue& json, Stamp& out);
JSONValue encode(const Stamp& stamp);

// A composition that cannot be done; what() is the complete German message.
class ComposeError : public Error {
public:
    using Error::Error;
};

// Builds the runtime for the engine and the components (in this order), or
// returns the existing one unchanged while its stamp matches. The result has
// the engine's ref and the runtime folder as root. A rebuild happens beside the
// old folder and replaces it only once complete, so a failure leaves the old
// runtime as it was.
EngineInstall compose(const GameLayout& layout, const EngineInstall& engine,
                      const std::vector<InstalledComponent>& components);

// The components' environment variables in order, later ones winning, with
// ${runtime} and ${component} resolved. Any other reference throws
// Variables::UnresolvedError.
std::map<std::string, std::string> environment(const std::vector<InstalledComponent>& components,
                                               const EngineInstall& runtime);

// "runtime/" plus engine and component refs joined by "+", "@" as "-", "/" as "_".
std::filesystem::path runtimeDirectory(const GameLayout& layout, const EngineInstall& engine,
                                       const std::vector<InstalledComponent>& components);

// Changes when the engine is replaced: the SHA-256 of its "engine.json", else
// "mtime-" and the seconds of bin/wine's own modification time.
std::string fingerprint(const EngineInstall& engine);

}  // namespace klt::RuntimeComposer
