#pragma once

#include "KLTFoundation/DataRoot.h"
#include "KLTFoundation/Date.h"
#include "RecipeEngine/Recipe.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "RuntimeKit/Stores/StoreAdapter.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace klt {

// The products that Battle.net records in its "product.db".
namespace ProductDB {

struct Product {
    std::string uid{};
    std::string productCode{};
    std::optional<std::string> installPath{};  // a Windows path
    bool installed = false;
    bool playable = false;
    std::optional<double> progress{};  // 0…1

    // Whether the product code or the uid equals the app id, ignoring letter case.
    bool matches(std::string_view appId) const;

    bool operator==(const Product&) const = default;
};

// The products in file order, those without uid and product code dropped;
// empty when the bytes do not parse. Malformed parts keep their defaults.
std::vector<Product> products(std::string_view bytes);

}  // namespace ProductDB

// The Battle.net store inside a game's prefix: the game's state from
// "product.db", the launcher's installation and the readiness to launch from
// Battle.net's own logs. Files that Battle.net writes are found ignoring case.
class BattleNetAdapter final : public StoreAdapter {
public:
    static constexpr const char* exe = "C:\\Program Files (x86)\\Battle.net\\Battle.net.exe";
    static constexpr const char* process = "Battle.net.exe";
    static constexpr const char* setupFile = "Battle.net-Setup.exe";

    struct InstallState {
        bool installed = false;  // playable, and its executable is there
        std::optional<double> progress{};
        // The game's folder; absent when neither the folder that Battle.net
        // records nor the recipe's install folder is a safe game folder.
        std::optional<std::filesystem::path> gameDir{};
        // Without a game folder: the folder of drive C: that is a symbolic
        // link to a place outside drive C: and every registered library. It
        // is never moved or deleted; an uninstall names where it leads.
        std::optional<std::filesystem::path> linkOutside{};

        bool operator==(const InstallState&) const = default;
    };

    std::string kind() const override { return StoreKind::battlenet; }

    // The session's game is installed by `installState`; the plan is not used.
    bool isGameInstalled(GameSession& session, const LaunchPlan& plan) const override;

    // Installs the launcher when it is missing, applies the plan's pre-launch
    // file actions (failures ignored), starts Battle.net and asks the user to
    // install the game there; does not wait for the game.
    void installGame(GameSession& session, const LaunchPlan& plan, std::stop_token stop) const override;

    // Runs "Battle.net-Setup.exe" from the container's downloads folder and
    // waits up to 30 minutes for the launcher, then up to 10 minutes for the
    // installer to end. Throws GameSession::SessionError when the installer is
    // missing, when the prefix has no process left while the launcher is still
    // missing, or at the time limit; Cancelled on a stop request.
    void installLauncher(GameSession& session, const LaunchPlan& plan, std::stop_token stop) const;

    // Reads "product.db" afresh. The game folder is the product's install path
    // when it is a safe game folder, else "Program Files (x86)/<installFolder>"
    // on drive C: when that one is. A safe game folder lies strictly below drive
    // C: or below a registered library's folder once symbolic links are resolved,
    // so neither a drive's root nor anything outside the prefix and the library
    // can become the folder that a move or an uninstall acts on.
    static InstallState installState(const Recipe& recipe, const GameLayout& layout);

    // The folder for a Windows path of the prefix ("C:\Games\X", "D:\Battle.net\X"),
    // its components matched ignoring case. Only drive C: and the drive of a
    // registered library are mapped; a path with a control character (NUL
    // included) or a ".." component, or one that leads out of the prefix
    // (drive C:) or out of its library once symbolic links are resolved, gives
    // nothing. "C:" alone is drive C: itself.
    static std::optional<std::filesystem::path> unixPath(std::string_view windows, const GameLayout& layout);

    // The library that holds a game folder moved out behind a symbolic link.
    static std::optional<ExternalLibrary> externalLibrary(const std::filesystem::path& gameDir,
                                                          const std::vector<ExternalLibrary>& libraries) {
        return GameLibraries::libraryBehindLink(gameDir, libraries);
    }

    // drive_c/users/<windowsUser>/AppData/Local/Battle.net/Logs, found ignoring case.
    static std::filesystem::path logDirectory(const GameLayout& layout, const std::string& windowsUser);

    // Whether Battle.net, signed in, can start the game: a log file
    // ("battle.net-*.log", newest first) modified at or after `since` that says
    // the account is ready and whose last install-state report for the app id
    // says "playable=1", or that has no such report and turned ready more than
    // `fallbackAfter` ago.
    static bool isReadyToLaunch(const Recipe& recipe, const GameLayout& layout, const std::string& windowsUser,
                                Date since, std::chrono::seconds fallbackAfter);

    // The UTC time "yyyy-MM-dd HH:mm:ss" of the second and third words of a log
    // line (fractions of a second ignored).
    static std::optional<Date> logTime(std::optional<std::string_view> line);

    // The installer's language: "deDE" when the user's first preferred
    // language is German, else "enUS".
    static std::string installerLanguage();
};

}  // namespace klt
