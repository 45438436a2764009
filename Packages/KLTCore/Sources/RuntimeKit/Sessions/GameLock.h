#pragma once

#include "KLTFoundation/DataRoot.h"
#include "Platform/Error.h"
#include "Platform/FileLock.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace klt {

// One action per game, across processes: every action that changes a game's
// container, its files or its store state holds the game's lock for its whole
// run (klt's commands and the app's actions alike). Readers take none.
class GameLock {
public:
    // Another action holds the lock; what() names it and its process.
    class BusyError : public Error {
    public:
        using Error::Error;
    };

    // The names of the actions in that message.
    struct Action {
        static constexpr std::string_view setup = "Einrichtung";
        static constexpr std::string_view launch = "Spiel läuft";
        static constexpr std::string_view move = "Verschieben";
        static constexpr std::string_view uninstall = "Deinstallation";
        static constexpr std::string_view link = "Verknüpfen";
        static constexpr std::string_view storeStart = "Store-Start";
        static constexpr std::string_view wine = "wine";
    };

    // Takes the lock of the game for the action without waiting, or throws
    // BusyError: "„<title>“ ist gerade beschäftigt (<action>, PID <n>) – …".
    GameLock(const DataRoot& dataRoot, const std::string& gameID, const std::string& title, std::string_view action);

    // "Locks/<id>.lock" in the data root: outside the container, which an
    // uninstall removes while it holds the lock.
    static std::filesystem::path file(const DataRoot& dataRoot, const std::string& gameID);

private:
    static FileLock take(const std::filesystem::path& file, const std::string& title, std::string_view action);

    FileLock lock_;
};

}  // namespace klt
