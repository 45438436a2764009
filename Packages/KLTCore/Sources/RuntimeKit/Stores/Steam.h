#pragma once

#include "KLTFoundation/DataRoot.h"
#include "RuntimeKit/Stores/ExternalLibrary.h"
#include "RuntimeKit/Stores/StoreAdapter.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace klt {

// Where a Steam game's files are.
struct SteamInstallLocation {
    struct Main {
        std::filesystem::path steamApps;
        bool operator==(const Main&) const = default;
    };
    struct External {
        ExternalLibrary library;
        std::filesystem::path steamApps;
        bool operator==(const External&) const = default;
    };
    struct ExternalOffline {
        ExternalLibrary library;
        bool operator==(const ExternalOffline&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };

    std::variant<Main, External, ExternalOffline, None> value;

    std::optional<std::filesystem::path> steamApps() const;
    std::optional<ExternalLibrary> library() const;
    bool operator==(const SteamInstallLocation&) const = default;
};

// The Steam store: app manifests, install location and the install request.
class SteamAdapter final : public StoreAdapter {
public:
    static constexpr const char* exe = "C:\\Program Files (x86)\\Steam\\steam.exe";

    std::string kind() const override { return StoreKind::steam; }
    bool isGameInstalled(GameSession& session, const LaunchPlan& plan) const override;
    void installGame(GameSession& session, const LaunchPlan& plan, std::stop_token stop) const override;

    // The value of the first manifest line whose first quoted piece is the key.
    static std::optional<std::string> manifestValue(std::string_view key, std::string_view manifest);
    static std::optional<int64_t> stateFlags(std::string_view manifest);

    static bool isInstalledOnDisk(const Recipe& recipe, const GameLayout& layout,
                                  const std::optional<std::vector<ExternalLibrary>>& libraries = std::nullopt);
    static std::optional<double> downloadProgress(
        const Recipe& recipe, const GameLayout& layout,
        const std::optional<std::vector<ExternalLibrary>>& libraries = std::nullopt);
    // The same for a location already found, which spares finding it again.
    static bool isInstalledOnDisk(const Recipe& recipe, const SteamInstallLocation& location);
    static std::optional<double> downloadProgress(const Recipe& recipe, const SteamInstallLocation& location);

    // Where the game's manifest lies; records or clears the game's library on the way.
    static SteamInstallLocation location(const Recipe& recipe, const GameLayout& layout,
                                         const std::optional<std::vector<ExternalLibrary>>& libraries = std::nullopt);

    // Deletes the game's folders and caches from a "steamapps" folder, and its manifest last.
    static void removeGameFiles(const std::string& appId, const std::string& installFolder,
                                const std::filesystem::path& steamApps);

    // Digits only, and one safe folder name; refused before anything is touched.
    static void requireValidIdentity(const std::string& appId, const std::string& installFolder);

    static std::string manifestName(const std::string& appId) { return "appmanifest_" + appId + ".acf"; }
};

}  // namespace klt
