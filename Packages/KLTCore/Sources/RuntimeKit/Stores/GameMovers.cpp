/*
 * Moves games between drives by copying first and deleting last. A Steam move carries a game's
 * items and manifest from one folder to another; a linked-folder move replaces a folder by a
 * symbolic link to its new place, or brings it back. Copies grow in a ".klt-move" sibling of the
 * destination, are compared with the source by file count and bytes, and are then renamed or
 * swapped in. Sources go after a sync of the target. What an interrupted run leaves behind tells
 * the next call where to resume, so the order of the steps matters.
 */
#include "RuntimeKit/Stores/GameMovers.h"

#include "KLTFoundation/CaseInsensitivePath.h"
#include "Platform/Cancellation.h"
#include "Platform/FileCopy.h"
#include "Platform/Files.h"
#include "Platform/PathResolution.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "RuntimeKit/Stores/Steam.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace klt {

namespace {

namespace fs = std::filesystem;
using MoveError = SteamGameMover::MoveError;

// Space that must stay free on the target beyond the copy itself: 1,073,741,824 bytes.
constexpr int64_t reserveBytes = int64_t{1} << 30;
constexpr std::chrono::milliseconds reportInterval{200};
constexpr int attempts = 3;
constexpr int driveChecks = 15;

// Finder and resource-fork files of macOS. The copy and the count both leave them out, so their
// absence from a copy does not look like a loss.
bool isSkippedName(const fs::path& path) {
    std::string name = path.filename().string();
    return name == ".DS_Store" || name.starts_with("._");
}

// The status describes the entry itself, so a symbolic link to a folder is not a folder here.
// Several resume decisions below depend on that.
bool isFolder(const fs::path& path) {
    auto info = Files::status(path);
    return info && info->type == fs::file_type::directory;
}

// A trailing slash leaves the file name empty: "/a/X/" is first cut to "/a/X" and then gives
// "/a/X.klt-move". Without the cut the result would lie inside the folder instead of beside it.
fs::path sibling(const fs::path& path, const std::string& suffix) {
    fs::path clean = path.lexically_normal();
    if (clean.filename().empty())
        clean = clean.parent_path();
    return clean.parent_path() / (clean.filename().string() + suffix);
}

// Tenths of a decimal gigabyte, rounded up or down.
int64_t tenthsOf(int64_t bytes, bool roundUp) {
    constexpr int64_t tenth = 100'000'000;
    // 1,073,741,824 bytes are 10 whole tenths and a remainder: 11 rounded up, 10 rounded down,
    // shown as "1.1" and "1.0".
    return bytes / tenth + (roundUp && bytes % tenth > 0 ? 1 : 0);
}

std::string gigabytes(int64_t tenths) {
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// Errors arrive either as the platform's own type or from the standard library; both carry an
// errno. Any other exception gives nothing, and the comparisons with codes in adviceFor are then
// false.
std::optional<int> errnoOf(const std::exception& error) {
    if (auto* system = dynamic_cast<const SystemError*>(&error))
        return system->code();
    if (auto* system = dynamic_cast<const std::system_error*>(&error))
        return system->code().value();
    return std::nullopt;
}

// The cause alone: the system's text for an errno, else the whole message.
std::string reasonOf(const std::exception& error) {
    std::optional<int> code = errnoOf(error);
    return code ? errnoText(*code) : error.what();
}

// What the user can do about a file that failed three times: a full drive
// wants space, a vanished one (the device gone, or the folders of the copy
// gone with it) wants to be plugged in again.
std::string adviceFor(const std::exception& error, const fs::path& from, const fs::path& to) {
    const std::string again =
        "Einfach erneut verschieben – bereits kopierte Dateien werden übersprungen, das "
        "Original ist unverändert.";
    std::optional<int> code = errnoOf(error);
    if (code == ENOSPC || code == EDQUOT)
        return "Das Ziel ist voll – bitte Platz schaffen und erneut verschieben; das Original ist unverändert.";
    bool vanished = code == ENODEV || code == ENXIO || code == EIO || code == ESTALE || code == ENOTCONN ||
                    code == ENOMEDIUM || code == ESHUTDOWN;
    // A missing file alone does not point to the drive; it does so when the folder around the
    // source or the copy is gone as well.
    if (code == ENOENT)
        vanished = !isFolder(from.parent_path()) || !isFolder(to.parent_path());
    return vanished ? "War die SSD kurz getrennt? " + again : again;
}

bool sameModificationTime(const Files::Status& a, const Files::Status& b) {
    // Allows for fractions of a second that a file system may not store: a difference of 0.9 s
    // passes, one of exactly 1 s does not.
    return std::chrono::abs(a.modified - b.modified) < std::chrono::seconds(1);
}

// Decides by type, size and modification time, without reading contents. A file cut off in the
// middle fails on its size and is copied again.
bool isStaged(const fs::path& from, const fs::path& to, int64_t size) {
    auto target = Files::status(to);
    auto source = Files::status(from);
    return target && source && target->type == fs::file_type::regular && target->size == size &&
           sameModificationTime(*source, *target);
}

// Up to 30 s for the target's folder to come back, then one more second.
void waitForDrive(const fs::path& folder, const std::stop_token& stop, const MoveSystem& system) {
    for (int check = 0; check < driveChecks && !isFolder(folder); ++check)
        system.sleep(std::chrono::seconds(2), stop);
    // This second passes even when the folder was there all along, so a retry does not follow at
    // once on the failure.
    system.sleep(std::chrono::seconds(1), stop);
}

void copyLink(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::path target = fs::read_symlink(from, error);
    if (error)
        throw systemError(from.string() + " kann nicht gelesen werden", error.value());
    // The link's text is carried over unchanged, so a relative link stays relative. One that
    // already matches is kept when a run resumes; anything else under that name makes way.
    if (Files::linkTarget(to) == target)
        return;
    Files::removeAll(to);
    Files::createSymlink(target, to);
}

// A folder of a staging copy; whatever else a failed run left there goes.
void makeFolder(const fs::path& path) {
    // A symbolic link counts as something else too. Left in place, it would lead the files of the
    // copy to wherever it points.
    if (auto info = Files::status(path); info && info->type != fs::file_type::directory)
        Files::removeAll(path);
    Files::createDirectories(path);
}

void report(const MoveProgressCallback& progress, int64_t copied, int64_t total) {
    if (progress)
        progress(MoveProgress{copied, total});
}

// Turns a path, relative or through links, into where it really leads.
fs::path linkDestination(const fs::path& link) {
    std::error_code error;
    fs::path target = fs::read_symlink(link, error);
    if (error)
        throw systemError(link.string() + " ist keine lesbare symbolische Verknüpfung", error.value());
    // A relative target counts from the folder that holds the link, not from the working
    // directory. An absolute target replaces the left side of the join.
    return PathResolution::resolved(fs::absolute(link).parent_path() / target);
}

void requireInsideLibrary(const fs::path& link, const fs::path& source, const fs::path& libraryRoot) {
    fs::path root = PathResolution::resolved(libraryRoot);
    // The source is deleted at the end of the move, so it must lie strictly below the library: the
    // library's root itself is refused, as is a link leading elsewhere.
    if (source == root || !PathResolution::isWithin(source, root))
        throw MoveError("Die Verknüpfung „" + link.string() + "“ zeigt auf „" + source.string() +
                        "“, das nicht im externen Speicherort „" + libraryRoot.string() +
                        "“ liegt – es wurde nichts verschoben");
}

// A target in its own source would delete what it copies, or copy without end.
void requireApart(const fs::path& source, const fs::path& target) {
    if (PathResolution::isWithin(PathResolution::resolved(target), PathResolution::resolved(source)))
        throw MoveError("„" + target.string() + "“ liegt in „" + source.string() + "“ – es wurde nichts verschoben");
}

}  // namespace

double MoveProgress::fraction() const {
    // An empty move counts as complete, which also avoids a division by zero.
    if (total <= 0)
        return 1;
    return std::clamp(static_cast<double>(copied) / static_cast<double>(total), 0.0, 1.0);
}

const MoveSystem& MoveSystem::real() {
    // Gathers what the moves need from the clock, the drive and the copying in replaceable
    // functions; this one shared instance holds the real ones.
    static const MoveSystem system{
        .freeBytes = [](const fs::path& folder) { return GameLibraries::freeBytes(folder); },
        .copyFile =
            [](const fs::path& from, const fs::path& to, const std::function<void(std::uintmax_t)>& written) {
                FileCopy::copyFile(from, to, written);
                // The sync before the source goes then waits for less.
                Files::startWriteback(to);
            },
        .now = [] { return std::chrono::steady_clock::now(); },
        .sleep = [](std::chrono::milliseconds duration, const std::stop_token& stop) { sleepFor(duration, stop); },
        .syncFileSystem = [](const fs::path& path) { Files::syncFileSystem(path); },
    };
    return system;
}

// Both numbers are tenths of a gigabyte, already rounded, not bytes.
SteamGameMover::SpaceError::SpaceError(int64_t needed, int64_t free)
    : MoveError("Zu wenig Platz am Ziel: " + gigabytes(needed) + " GB nötig, " + gigabytes(free) + " GB frei"),
      neededTenths(needed),
      freeTenths(free) {}

SteamGameMover::Reporter::Reporter(int64_t total, MoveProgressCallback report,
                                   std::function<std::chrono::steady_clock::time_point()> now)
    : total_(total), report_(std::move(report)), now_(std::move(now)) {}

void SteamGameMover::Reporter::add(int64_t delta) {
    // The delta can be negative, when a failed attempt takes back what it had reported. The sum is
    // therefore clamped to 0…total before it is passed on.
    copied_ += delta;
    const auto now = now_();
    // Updates within 200 ms of the last one are counted but not shown. The last of them can go
    // unseen, which is why a move reports the full total itself at its end.
    if (now - last_ <= reportInterval)
        return;
    last_ = now;
    report(report_, std::clamp<int64_t>(copied_, 0, std::max<int64_t>(total_, 0)), total_);
}

std::vector<std::string> SteamGameMover::items() const {
    // Paths relative to the "steamapps" folder. The manifest is not among them because it has to
    // move after all of these.
    return {"common/" + installFolder, "shadercache/" + appId, "workshop/content/" + appId,
            "workshop/appworkshop_" + appId + ".acf"};
}

fs::path SteamGameMover::stagingPath(const fs::path& target) {
    return sibling(target, ".klt-move");
}

// A regular file counts as one file with its length, and a folder as the sum of the regular files
// below it. A link or a missing path gives zero, so links have no part in the comparison of source
// and copy.
SteamGameMover::Stats SteamGameMover::stats(const fs::path& path) {
    auto info = Files::status(path);
    if (!info)
        return {};
    if (info->type == fs::file_type::regular)
        return {1, info->size};
    Stats stats;
    if (info->type != fs::file_type::directory)
        return stats;
    std::error_code error;
    for (fs::recursive_directory_iterator entries(path, fs::directory_options::skip_permission_denied, error), end;
         !error && entries != end; entries.increment(error)) {
        if (isSkippedName(entries->path()))
            continue;
        auto entry = Files::status(entries->path());
        if (entry && entry->type == fs::file_type::regular) {
            ++stats.files;
            stats.bytes += entry->size;
        }
    }
    return stats;
}

void SteamGameMover::copyFile(const fs::path& from, const fs::path& to, int64_t size, const Copied& copied,
                              const MoveSystem& system) {
    int64_t reported = 0;
    try {
        system.copyFile(from, to, [&](std::uintmax_t bytes) {
            reported += static_cast<int64_t>(bytes);
            copied(static_cast<int64_t>(bytes));
        });
    } catch (...) {
        // If an attempt fails after 60 of 100 bytes, 60 are taken back, so that the next attempt
        // does not count them twice.
        copied(-reported);
        throw;
    }
    // A copy that reported less than the file's size, or nothing at all, is topped up so that the
    // sum still reaches the total.
    if (reported < size)
        copied(size - reported);
}

void SteamGameMover::copyFileResumable(const fs::path& from, const fs::path& to, int64_t size, const Copied& copied,
                                       std::stop_token stop, const MoveSystem& system) {
    // The stop request is checked once before each file and lies outside the retry loop, so a
    // cancellation is not mistaken for a failed copy.
    checkCancelled(stop);
    if (isStaged(from, to, size)) {
        copied(size);
        return;
    }
    for (int attempt = 1;; ++attempt) {
        try {
            // Clears the partial file of the last attempt, or whatever an earlier run left under
            // this name.
            Files::removeAll(to);
            copyFile(from, to, size, copied, system);
            return;
        } catch (const std::exception& error) {
            if (attempt == attempts)
                throw MoveError("„" + from.filename().string() + "“ ließ sich nicht kopieren (" + reasonOf(error) +
                                "). " + adviceFor(error, from, to));
        }
        // The wait lies outside the try block, so an exception raised by it leaves the function
        // instead of using up an attempt.
        waitForDrive(to.parent_path(), stop, system);
    }
}

void SteamGameMover::copyTree(const fs::path& from, const fs::path& to, const Copied& copied, std::stop_token stop,
                              const MoveSystem& system) {
    // A status that cannot be read throws instead of skipping the entry, for the same reason as a
    // walk that breaks off below.
    Files::Status info = Files::requireStatus(from);
    if (info.type == fs::file_type::regular)
        return copyFileResumable(from, to, info.size, copied, stop, system);
    if (info.type == fs::file_type::symlink)
        return copyLink(from, to);
    // Sockets, devices and the like are passed over, here and in the walk; stats does not count
    // them either.
    if (info.type != fs::file_type::directory)
        return;
    makeFolder(to);
    // A walk that breaks off would leave files out of both the copy and its
    // count, and the source would then be deleted with them: it throws.
    std::error_code error;
    fs::recursive_directory_iterator entries(from, error), end;
    for (; !error && entries != end; entries.increment(error)) {
        const fs::path& source = entries->path();
        // The walk gives a folder before its contents, so the parent of each target exists by the
        // time it is needed.
        fs::path target = to / source.lexically_relative(from);
        Files::Status entry = Files::requireStatus(source);
        if (entry.type == fs::file_type::symlink)
            copyLink(source, target);
        else if (entry.type == fs::file_type::directory)
            makeFolder(target);
        else if (entry.type == fs::file_type::regular && !isSkippedName(source))
            copyFileResumable(source, target, entry.size, copied, stop, system);
    }
    if (error)
        throw systemError(from.string() + " kann nicht gelesen werden", error.value());
}

// Removes from the staging copy what the source no longer has, or has as another type. After a
// resumed run such remains would make the copy larger than the source and the comparison would
// fail every time.
void SteamGameMover::pruneStaging(const fs::path& source, const fs::path& staging) {
    if (!isFolder(staging))
        return;
    std::error_code error;
    fs::recursive_directory_iterator entries(staging, error), end;
    for (; !error && entries != end; entries.increment(error)) {
        const fs::path& staged = entries->path();
        auto kept = Files::status(source / staged.lexically_relative(staging));
        auto entry = Files::status(staged);
        if (kept && entry && kept->type == entry->type)
            continue;
        // Has to come before the removal; the walk would otherwise try to enter the folder that
        // was just deleted.
        entries.disable_recursion_pending();
        Files::removeAll(staged);
    }
}

// The manifest marks which side owns the game. It reaches the target after the items have been
// copied and checked, and it leaves the source before the items do, so a source without a manifest
// means that only deleting was left.
void SteamGameMover::run(const MoveProgressCallback& progress, std::stop_token stop, const MoveSystem& system,
                         const std::function<void()>& beforeSwitch) const {
    // Both values become parts of paths that are deleted further down, so they are checked before
    // any path is built.
    SteamAdapter::requireValidIdentity(appId, installFolder);
    requireApart(from, to);
    // Steam under Wine names its entries in any letter case; at the target an
    // entry keeps the case it already has there.
    const fs::path manifest = CaseInsensitivePath::resolve(from, SteamAdapter::manifestName(appId));
    const fs::path targetManifest = CaseInsensitivePath::resolve(to, SteamAdapter::manifestName(appId));
    struct Entry {
        std::string item;
        fs::path source, target;
        Stats stats;
    };
    std::vector<Entry> present;
    int64_t total = 0;
    for (const std::string& item : items())
        if (fs::path source = CaseInsensitivePath::resolve(from, item); Files::existsOrIsLink(source)) {
            present.push_back({item, source, CaseInsensitivePath::resolve(to, item), stats(source)});
            total += present.back().stats.bytes;
        }

    if (!Files::existsOrIsLink(manifest)) {
        // A run that failed while deleting the source: the manifest already
        // left it, and what remains is a verified copy of the target's items.
        report(progress, 0, total);
        // Fails when the target has no manifest either, when the remains differ from the target's
        // items, or when there are none.
        if (!removeLeftovers(system))
            throw MoveError("Steam-Manifest fehlt in " + from.string());
        report(progress, total, total);
        return;
    }

    Files::createDirectories(to);
    int64_t staged = 0;
    // Bytes already staged need no new space: with 50 GB in total and 20 GB staged, 30 GB and the
    // reserve must be free.
    for (const Entry& entry : present)
        staged += stats(stagingPath(entry.target)).bytes;
    LinkedFolderMover::checkSpace(total - staged, to, system);

    Reporter reporter(total, progress, system.now);
    report(progress, 0, total);
    for (const Entry& entry : present) {
        fs::path staging = stagingPath(entry.target);
        Files::createDirectories(entry.target.parent_path());
        copyTree(
            entry.source, staging, [&](int64_t delta) { reporter.add(delta); }, stop, system);
        pruneStaging(entry.source, staging);
        // Both sides are measured afresh from the disk instead of relying on the progress count.
        Stats original = stats(entry.source), copy = stats(staging);
        if (original != copy)
            throw MoveError("Kopie von " + entry.item + " unvollständig (" + std::to_string(copy.files) + "/" +
                            std::to_string(original.files) + " Dateien) – Original bleibt erhalten");
        // An older item under the target's name stays until the new copy has passed the
        // comparison.
        Files::removeAll(entry.target);
        Files::rename(staging, entry.target);
    }

    // Nothing has been deleted from the source yet. When the callback throws, the target's new
    // items go and the game remains complete where it was.
    if (beforeSwitch) {
        try {
            beforeSwitch();
        } catch (...) {
            for (const Entry& entry : present)
                Files::removeAll(entry.target);
            throw;
        }
    }
    // Staged and renamed, so that the target never holds half a manifest.
    const fs::path stagedManifest = stagingPath(targetManifest);
    // A cut-off run may have left a staged manifest here.
    Files::removeAll(stagedManifest);
    FileCopy::copyFile(manifest, stagedManifest);
    Files::rename(stagedManifest, targetManifest);
    // Everything at the target must have reached the drive before the first deletion at the
    // source.
    system.syncFileSystem(to);
    // Goes before the items: a run cut off from here on finds no manifest next time and finishes
    // through removeLeftovers.
    Files::remove(manifest);
    for (const Entry& entry : present)
        Files::removeAll(entry.source);
    report(progress, total, total);
}

// Compares in one direction only: each regular file of the part must exist in the whole with the
// same size, while the whole may hold more. A half-deleted source with 3 of 10 files left still
// passes; one file of another size fails. A missing part passes as well.
bool SteamGameMover::isPartOf(const fs::path& part, const fs::path& whole) {
    auto info = Files::status(part);
    if (!info)
        return true;
    if (info->type == fs::file_type::regular) {
        auto kept = Files::status(whole);
        return kept && kept->type == fs::file_type::regular && kept->size == info->size;
    }
    std::error_code error;
    fs::recursive_directory_iterator entries(part, error), end;
    for (; !error && entries != end; entries.increment(error)) {
        auto entry = Files::status(entries->path());
        if (!entry || entry->type != fs::file_type::regular || isSkippedName(entries->path()))
            continue;
        auto kept = Files::status(whole / entries->path().lexically_relative(part));
        if (!kept || kept->type != fs::file_type::regular || kept->size != entry->size)
            return false;
    }
    // A walk that broke off has not seen everything, so it counts as a mismatch.
    return !error;
}

bool SteamGameMover::removeLeftovers(const MoveSystem& system) const {
    SteamAdapter::requireValidIdentity(appId, installFolder);
    requireApart(from, to);
    const fs::path manifest = CaseInsensitivePath::resolve(from, SteamAdapter::manifestName(appId));
    // Without a manifest at the target there is no sign that an earlier move got as far as
    // deleting, so the source is kept.
    if (!Files::existsOrIsLink(CaseInsensitivePath::resolve(to, SteamAdapter::manifestName(appId))))
        return false;
    std::vector<fs::path> leftovers;
    for (const std::string& item : items())
        if (fs::path source = CaseInsensitivePath::resolve(from, item); Files::existsOrIsLink(source)) {
            // All items are compared before the first one is deleted; a single mismatch leaves the
            // source untouched.
            if (!isPartOf(source, CaseInsensitivePath::resolve(to, item)))
                return false;
            leftovers.push_back(source);
        }
    // With neither items nor a manifest at the source there was nothing to finish, and the caller
    // can report the missing manifest.
    if (leftovers.empty() && !Files::existsOrIsLink(manifest))
        return false;
    system.syncFileSystem(to);
    Files::remove(manifest);
    for (const fs::path& leftover : leftovers)
        Files::removeAll(leftover);
    return true;
}

namespace LinkedFolderMover {

fs::path parkedPath(const fs::path& folder) {
    return sibling(folder, ".klt-old");
}

void checkSpace(int64_t needed, const fs::path& folder, const MoveSystem& system) {
    std::optional<int64_t> free = system.freeBytes(folder);
    // A staging copy larger than the source makes the need negative; it then counts as 0 and only
    // the reserve is asked for. Unknown free space does not stop the move.
    needed = std::max<int64_t>(needed, 0);
    if (free && *free < needed + reserveBytes)
        // Needed rounds up and free down, so that the two never look equal on a refusal.
        throw SteamGameMover::SpaceError(tenthsOf(needed + reserveBytes, true),
                                         tenthsOf(std::max<int64_t>(*free, 0), false));
}

void verify(const fs::path& source, const fs::path& copy) {
    SteamGameMover::Stats original = SteamGameMover::stats(source), copied = SteamGameMover::stats(copy);
    if (original != copied)
        throw MoveError("Kopie unvollständig (" + std::to_string(copied.files) + "/" + std::to_string(original.files) +
                        " Dateien) – Original bleibt erhalten");
}

namespace {

// Copies `source` into `staging` beside `destination`, resuming what a failed
// run staged, and verifies the copy.
void stageCopy(const fs::path& source, const fs::path& staging, int64_t total, const MoveProgressCallback& progress,
               const std::stop_token& stop, const MoveSystem& system) {
    // The parent folder is asked because the staging folder may not exist yet. What it already
    // holds is taken off the need.
    checkSpace(total - SteamGameMover::stats(staging).bytes, staging.parent_path(), system);
    SteamGameMover::Reporter reporter(total, progress, system.now);
    report(progress, 0, total);
    SteamGameMover::copyTree(
        source, staging, [&](int64_t delta) { reporter.add(delta); }, stop, system);
    SteamGameMover::pruneStaging(source, staging);
    verify(source, staging);
}

// The check a move makes right before it puts its copy in place of the
// source; an objection removes the copy and keeps the source.
void confirmSwitch(const std::function<void()>& beforeSwitch, const fs::path& copy) {
    if (!beforeSwitch)
        return;
    try {
        beforeSwitch();
    } catch (...) {
        Files::removeAll(copy);
        throw;
    }
}

}  // namespace

// Finds the link under its own name or under one of the two names where an interrupted moveIn can
// leave it: the staging name after a swap, the parked name after the renames. Without any link the
// given path comes back.
fs::path linkHolder(const fs::path& link) {
    for (const fs::path& holder : {link, SteamGameMover::stagingPath(link), parkedPath(link)})
        if (Files::linkTarget(holder))
            return holder;
    return link;
}

// Three traces count: a link with the parked original still beside it, a link left under a side
// name, and a parked folder whose own name is free. The first and the last come from moveOut, the
// second from moveIn.
bool isUnfinished(const fs::path& folder) {
    if (Files::linkTarget(folder))
        return Files::existsOrIsLink(parkedPath(folder));
    if (linkHolder(folder) != folder)
        return true;
    return !Files::existsOrIsLink(folder) && isFolder(parkedPath(folder));
}

// Starts from one of three states: the link is in place and only the parked original remains, the
// original is parked but the link is missing, or nothing has been switched yet. In each of them
// the original is deleted only after a sync of the target.
void moveOut(const fs::path& folder, const fs::path& to, const MoveProgressCallback& progress, std::stop_token stop,
             const MoveSystem& system, const std::function<void()>& beforeSwitch) {
    const fs::path old = parkedPath(folder), staging = SteamGameMover::stagingPath(to);
    if (Files::linkTarget(folder)) {
        // Only the parked original of an earlier run is left to delete.
        if (PathResolution::resolved(folder) != PathResolution::resolved(to))
            throw MoveError("„" + folder.string() + "“ ist schon eine Verknüpfung auf einen anderen Ordner");
        int64_t total = SteamGameMover::stats(to).bytes;
        report(progress, 0, total);
        system.syncFileSystem(to);
        Files::removeAll(old);
        report(progress, total, total);
        return;
    }
    // The link stores an absolute path, since a relative one would be read from the folder that
    // holds the link. libraryBehindLink also compares this text with the library's path.
    const fs::path link = fs::absolute(to).lexically_normal();
    int64_t total;
    if (!Files::existsOrIsLink(folder) && Files::existsOrIsLink(old)) {
        // An earlier run parked the folder and failed to put the link in place.
        total = SteamGameMover::stats(old).bytes;
        report(progress, 0, total);
        // The parked folder is the original and is deleted below, so the copy is compared with it
        // once more.
        verify(old, to);
        system.syncFileSystem(to);
        Files::createSymlink(link, folder);
    } else {
        requireApart(folder, to);
        total = SteamGameMover::stats(folder).bytes;
        Files::createDirectories(to.parent_path());
        stageCopy(folder, staging, total, progress, stop, system);
        // Whatever stood at the destination goes only now that the staged copy has been verified.
        Files::removeAll(to);
        Files::rename(staging, to);
        system.syncFileSystem(to);
        confirmSwitch(beforeSwitch, to);
        // The link is made beside the folder and swapped in, so that the
        // folder's name never goes missing; the original ends up parked.
        Files::removeAll(old);
        // The link first takes the parked name. Exchanging the two names then puts the link at the
        // folder's place and the original at the parked one in a single step.
        Files::createSymlink(link, old);
        // Where the exchange is not possible, the names change one after the other. A run cut off
        // before the new link exists leaves the folder's name free, which the branch above
        // recognises and completes.
        if (!Files::exchange(folder, old)) {
            Files::remove(old);
            Files::rename(folder, old);
            Files::createSymlink(link, folder);
        }
    }
    Files::removeAll(old);
    report(progress, total, total);
}

void moveIn(const fs::path& link, const fs::path& libraryRoot, const MoveProgressCallback& progress,
            std::stop_token stop, const MoveSystem& system, const std::function<void()>& beforeSwitch) {
    const fs::path staging = SteamGameMover::stagingPath(link);
    // The copy takes the link's place in one swap that leaves the link beside
    // it, so that a run cut off after it still knows what to delete.
    const fs::path holder = linkHolder(link);
    const bool resumed = holder != link;
    const fs::path source = linkDestination(holder);
    // The source is deleted later, so its place is checked before anything is copied or removed.
    requireInsideLibrary(holder, source, libraryRoot);
    int64_t total = SteamGameMover::stats(source).bytes;

    if (resumed && isFolder(link)) {
        // The copy is in place already; the library's folder is left to delete.
        report(progress, 0, total);
        // If the library's folder is already gone, only the leftover link remains to be removed.
        if (Files::existsOrIsLink(source)) {
            // What is left of the library's folder, perhaps half deleted,
            // must be part of the copy that was verified before the swap.
            if (!SteamGameMover::isPartOf(source, link))
                verify(source, link);
            system.syncFileSystem(link);
            Files::removeAll(source);
        }
        // The link goes last: it is the only record of where the library's folder lies, and a run
        // cut off earlier still needs it.
        Files::remove(holder);
        report(progress, total, total);
        return;
    }
    // The name is taken by something that is neither a folder nor a link; the copy must not
    // replace it.
    if (resumed && Files::existsOrIsLink(link))
        throw systemError(link.string() + " ist keine symbolische Verknüpfung", EINVAL);

    stageCopy(source, staging, total, progress, stop, system);
    // The link still stands at this point, so an objection costs only the staged copy.
    confirmSwitch(beforeSwitch, staging);
    fs::path parked = holder;
    if (!resumed) {
        parked = staging;
        // The exchange leaves the link under the staging name. Where it is not possible, the link
        // is renamed to ".klt-old" first and the copy then takes the free name; linkHolder looks
        // under both.
        if (!Files::exchange(link, staging)) {
            parked = parkedPath(link);
            Files::removeAll(parked);
            Files::rename(link, parked);
            Files::rename(staging, link);
        }
    } else {
        // The link was already set aside by an earlier run and its name is free, so a plain rename
        // is enough.
        Files::rename(staging, link);
    }
    // The same order as when resuming: sync the copy, delete the library's folder, and remove the
    // link that names it last.
    system.syncFileSystem(link);
    Files::removeAll(source);
    Files::remove(parked);
    report(progress, total, total);
}

}  // namespace LinkedFolderMover

}  // namespace klt
