#pragma once

#include "Platform/Error.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

// Moving installed games between the machine and the external library, built
// for drives that can be pulled out mid-copy: check the free space, copy into
// a ".klt-move" staging sibling of the target (resuming file by file, retrying
// a failed file), compare file and byte counts, and only then put the copy in
// place, sync the target's drive and delete the source. A failed move is
// finished by running it again.
namespace klt {

// Bytes copied so far of a move.
struct MoveProgress {
    int64_t copied = 0;
    int64_t total = 0;

    // 1 for an empty move, else copied / total within 0 … 1.
    double fraction() const;

    bool operator==(const MoveProgress&) const = default;
};

// Called on the mover's thread: once at the start (0), at most once per
// 200 ms while copying, and once at the end (total).
using MoveProgressCallback = std::function<void(const MoveProgress&)>;

// What a move needs of the system; tests stand in for drives, clocks and
// copies that fail.
struct MoveSystem {
    // Free bytes of the folder's volume; nothing when unknown.
    std::function<std::optional<int64_t>(const std::filesystem::path&)> freeBytes;
    // One attempt at one regular file; `to` does not exist. Reports the bytes
    // just written and leaves no partial `to` behind when it throws.
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to,
                       const std::function<void(std::uintmax_t bytes)>& written)>
        copyFile;
    std::function<std::chrono::steady_clock::time_point()> now;
    // Sleeps, waking early on a stop request, which throws Cancelled.
    std::function<void(std::chrono::milliseconds, const std::stop_token&)> sleep;
    // Puts everything written to the path's file system on its device; a
    // move calls it before it deletes anything of its source.
    std::function<void(const std::filesystem::path&)> syncFileSystem;

    // The real volumes, clock, clone-or-copy (Platform/FileCopy, each copy
    // starting its writeback at once) and sync.
    static const MoveSystem& real();
};

// One Steam game's entries moved from one "steamapps" folder to another. The
// app manifest is the last to arrive at the target and the first to leave the
// source, so until everything is in place the game stays where it was.
struct SteamGameMover {
    std::string appId;
    std::string installFolder;
    std::filesystem::path from;  // source "steamapps"
    std::filesystem::path to;  // target "steamapps"

    struct MoveError : Error {
        using Error::Error;
    };

    // Too little room at the target. The figures, in tenths of a decimal
    // gigabyte as the message shows them, stay for callers that format numbers
    // their own way.
    struct SpaceError : MoveError {
        SpaceError(int64_t neededTenths, int64_t freeTenths);
        int64_t neededTenths;
        int64_t freeTenths;
    };

    // Regular files and their bytes; links, ".DS_Store" and "._" files are not counted.
    struct Stats {
        int64_t files = 0;
        int64_t bytes = 0;
        bool operator==(const Stats&) const = default;
    };

    using Copied = std::function<void(int64_t delta)>;

    // Turns byte deltas into throttled progress reports.
    class Reporter {
    public:
        Reporter(int64_t total, MoveProgressCallback report,
                 std::function<std::chrono::steady_clock::time_point()> now);
        // Counts the delta (negative when a failed file takes its bytes back)
        // and reports when more than 200 ms passed since the last report.
        void add(int64_t delta);

    private:
        int64_t total_;
        MoveProgressCallback report_;
        std::function<std::chrono::steady_clock::time_point()> now_;
        int64_t copied_ = 0;
        std::chrono::steady_clock::time_point last_{};
    };

    // "common/<install folder>", "shadercache/<id>", "workshop/content/<id>",
    // "workshop/appworkshop_<id>.acf"; the manifest is handled apart.
    std::vector<std::string> items() const;

    // Moves the game's manifest and present items from `from` to `to`.
    // `beforeSwitch`, called once every item is in place at `to` and before
    // the manifest follows, may throw to keep the game at `from`; the items
    // copied to `to` are removed then.
    void run(const MoveProgressCallback& progress, std::stop_token stop = {},
             const MoveSystem& system = MoveSystem::real(), const std::function<void()>& beforeSwitch = {}) const;

    // Finishes a move that was cut off after the manifest reached `to`: when
    // `to` holds the manifest and `from` holds the manifest or items that are
    // all part of `to`'s, those are deleted from `from` (the manifest first).
    // Whether anything was deleted.
    bool removeLeftovers(const MoveSystem& system = MoveSystem::real()) const;

    static Stats stats(const std::filesystem::path& path);

    // Whether every regular file of `part` (a file or a tree, perhaps half
    // deleted) is in `whole` at the same relative path with the same size.
    static bool isPartOf(const std::filesystem::path& part, const std::filesystem::path& whole);

    // Copies a file or tree, recreating links without following them and
    // skipping ".DS_Store", "._" files and anything that is not a regular file.
    static void copyTree(const std::filesystem::path& from, const std::filesystem::path& to, const Copied& copied,
                         std::stop_token stop = {}, const MoveSystem& system = MoveSystem::real());

    // Skips a target of the same size whose modification time is within 1 s
    // of the source's; otherwise three attempts, waiting up to 30 s for the
    // target's folder to come back between them.
    static void copyFileResumable(const std::filesystem::path& from, const std::filesystem::path& to, int64_t size,
                                  const Copied& copied, std::stop_token stop = {},
                                  const MoveSystem& system = MoveSystem::real());

    // One attempt; a failure takes back the bytes it reported.
    static void copyFile(const std::filesystem::path& from, const std::filesystem::path& to, int64_t size,
                         const Copied& copied, const MoveSystem& system = MoveSystem::real());

    // Removes what the staging copy holds and the source no longer has, so
    // that a source changed between two runs still verifies.
    static void pruneStaging(const std::filesystem::path& source, const std::filesystem::path& staging);

    // The target's "<name>.klt-move" sibling.
    static std::filesystem::path stagingPath(const std::filesystem::path& target);
};

// A whole game folder (a Battle.net game) moved to the library and replaced by
// a symbolic link, or copied back in place of the link.
namespace LinkedFolderMover {

// Copies `folder` to `to` and leaves a link to `to` in its place.
// `beforeSwitch`, called once the copy is verified, may throw to keep the
// folder; the copy is removed then.
void moveOut(const std::filesystem::path& folder, const std::filesystem::path& to, const MoveProgressCallback& progress,
             std::stop_token stop = {}, const MoveSystem& system = MoveSystem::real(),
             const std::function<void()>& beforeSwitch = {});

// Copies the link's target back in its place and deletes the target; refuses
// a target that does not lie inside `libraryRoot` (links resolved).
// `beforeSwitch` as for moveOut.
void moveIn(const std::filesystem::path& link, const std::filesystem::path& libraryRoot,
            const MoveProgressCallback& progress, std::stop_token stop = {},
            const MoveSystem& system = MoveSystem::real(), const std::function<void()>& beforeSwitch = {});

// Whether a move of the folder was cut off after its copy was verified: the
// link in place with the original still parked beside it, or the folder back
// with its link parked beside it. Running the same move finishes either.
bool isUnfinished(const std::filesystem::path& folder);

// Where moveIn keeps the link while it swaps the copy in: its own place, its
// staging sibling or its parked sibling, whichever is a link (else itself).
std::filesystem::path linkHolder(const std::filesystem::path& link);

// Refuses when the folder's volume has less than the needed bytes plus 1 GiB;
// the message shows that sum, rounded up, against the free bytes, rounded down.
void checkSpace(int64_t needed, const std::filesystem::path& folder, const MoveSystem& system = MoveSystem::real());

// Refuses when file or byte counts of source and copy differ.
void verify(const std::filesystem::path& source, const std::filesystem::path& copy);

// The "<name>.klt-old" sibling that holds the folder while the link is put in place.
std::filesystem::path parkedPath(const std::filesystem::path& folder);

}  // namespace LinkedFolderMover

}  // namespace klt
