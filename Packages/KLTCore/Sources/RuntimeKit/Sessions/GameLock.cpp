/*
 * Lets one holder at a time work on a game, by means of a lock file per game ID. The holder writes
 * its process ID and action into the file; whoever fails to get the lock reads that record to name
 * the holder in the BusyError.
 */
#include "RuntimeKit/Sessions/GameLock.h"

#include "KLTFoundation/SafeName.h"
#include "Platform/Files.h"

#include <unistd.h>
#include <charconv>
#include <chrono>
#include <optional>
#include <thread>

namespace klt {

namespace {

// What the holder wrote: "<pid>\n<action>\n".
struct Holder {
    std::string pid;
    std::string action;
};

std::optional<Holder> parse(const std::string& text) {
    const size_t newline = text.find('\n');
    // Text without a final newline may be half written and is refused. The last test refuses a
    // single line such as "812\n", for which the length computed below would wrap around.
    if (newline == std::string::npos || !text.ends_with('\n') || newline + 1 == text.size())
        return std::nullopt;
    // In "812\nStart\n" the newline is at 3 and the size is 10, so the action starts at 4 and has
    // 10 - 3 - 2 = 5 characters.
    Holder holder{text.substr(0, newline), text.substr(newline + 1, text.size() - newline - 2)};
    int pid = 0;
    const char* end = holder.pid.data() + holder.pid.size();
    // "12x" fails as the parse stops before the end. An empty or too large number leaves pid at 0
    // and fails the range test.
    if (std::from_chars(holder.pid.data(), end, pid).ptr != end || pid <= 0 || holder.action.empty() ||
        holder.action.find('\n') != std::string::npos)
        return std::nullopt;
    return holder;
}

// The holder may have just taken the lock and not yet written its record.
Holder readHolder(const std::filesystem::path& file) {
    // Waits about a second at most (100 times 10 ms), then settles for placeholders so that the
    // caller still gets its message.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (std::optional<Holder> holder = parse(Files::readText(file).value_or("")))
            return *holder;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {"?", "unbekannt"};
}

}  // namespace

GameLock::GameLock(const DataRoot& dataRoot, const std::string& gameID, const std::string& title,
                   std::string_view action)
    : lock_(take(file(dataRoot, gameID), title, action)) {}

std::filesystem::path GameLock::file(const DataRoot& dataRoot, const std::string& gameID) {
    // Checked before the ID becomes part of a path.
    SafeName::requireComponent(gameID, "Spiel-ID");
    return dataRoot.url() / "Locks" / (gameID + ".lock");
}

FileLock GameLock::take(const std::filesystem::path& file, const std::string& title, std::string_view action) {
    std::optional<FileLock> lock = FileLock::tryLock(file);
    if (!lock) {
        const Holder holder = readHolder(file);
        throw BusyError("„" + title + "“ ist gerade beschäftigt (" + holder.action + ", PID " + holder.pid +
                        ") – bitte warten, bis sie fertig ist.");
    }
    // Written only once the lock is held, so a contender does not overwrite the holder's record.
    lock->describe(std::to_string(::getpid()) + "\n" + std::string(action) + "\n");
    return std::move(*lock);
}

}  // namespace klt
