#pragma once

#include "Platform/ProcessList.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Which running processes belong to a game, and which Windows program each is.
// Every call reads the live process table; nothing throws, and a process that
// cannot be read is left out.
namespace klt::ProcessScanner {

struct Info {
    pid_t pid = 0;
    std::vector<std::string> arguments;  // [0]: the program as started; for Wine its Windows path
    std::map<std::string, std::string> environment;

    // The ".exe" file name of the first argument, letter case as written
    // ("Z:\Games\Foo\FooGame.EXE" gives "FooGame.EXE"); nothing for other programs.
    std::optional<std::string> windowsExe() const;

    bool operator==(const Info&) const = default;
};

// Every process id, ascending.
std::vector<pid_t> allPIDs();

std::optional<Info> info(pid_t pid);
std::optional<std::string> executablePath(pid_t pid);

// The processes of the game whose Wine prefix is `prefix`: those whose
// executable lies in the game's container (the prefix's parent folder), and
// those whose WINEPREFIX names the prefix. Programs under /usr/ (and the other
// system locations) never count. Both prefix paths are compared normalized.
std::vector<Info> processes(const std::filesystem::path& prefix);

// Those of `processes(prefix)` whose Windows executable is `exeName`, ignoring letter case.
std::vector<Info> find(const std::string& exeName, const std::filesystem::path& prefix);

// One reading of the process table, so that many games can be matched
// against a single scan: every readable process outside the system locations.
struct Snapshot {
    struct Entry {
        Entry(std::string executable, Info info);
        std::string executable;
        Info info;
        std::optional<std::string> windowsExe;  // info.windowsExe(), worked out once
    };
    std::vector<Entry> entries;
};

Snapshot snapshot();

// `processes(prefix)` and `find(exeName, prefix)` on a snapshot taken before.
std::vector<Info> processes(const std::filesystem::path& prefix, const Snapshot& snapshot);
std::vector<Info> find(const std::string& exeName, const std::filesystem::path& prefix, const Snapshot& snapshot);

// Whether the process still exists and is not a zombie.
bool isAlive(pid_t pid);

}  // namespace klt::ProcessScanner
