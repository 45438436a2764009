/*
 * Streams a URL into a hidden file beside the destination, hashing the bytes on the way, and
 * renames it into place after the checks. The part file object owns the hidden file, so an
 * exception at any step removes it through the destructor. A fitting file already at the
 * destination ends the call before any transfer.
 */
#include "RuntimeKit/Provisioning/Downloader.h"

#include "KLTFoundation/Hashing.h"
#include "Platform/FileDescriptor.h"
#include "Platform/Files.h"
#include "Platform/Http.h"
#include "Platform/UUID.h"
#include "Platform/Url.h"

#include <chrono>

namespace klt::Downloader {

namespace {

const std::string indent = "      ";
// Used both to name part files and to recognise old ones; the two uses must stay in step or
// leftovers are no longer found.
const std::string partMarker = ".part-";
constexpr auto stalePartAge = std::chrono::hours(24);

// The hidden file a download is written to; removed unless it was moved into place.
class PartFile {
public:
    explicit PartFile(const std::filesystem::path& destination)
        : path_(hiddenBeside(destination)), file_(FileDescriptor::createNew(path_, permissions, failure())) {}
    // Closes the file before removing it and ignores errors, since a destructor must not throw.
    ~PartFile() {
        if (!moved_) {
            file_ = FileDescriptor();
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
        }
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    void write(std::string_view bytes) { Files::writeAll(file_.get(), bytes, failure()); }

    // Puts the bytes on the drive, then renames the file over the destination
    // in one step, so that a power cut leaves the old file or the whole new one.
    void moveTo(const std::filesystem::path& destination) {
        file_.sync(failure());
        file_.close(failure());
        Files::rename(path_, destination);
        // Set only after the rename succeeded; if sync, close or rename throws, the destructor
        // still removes the hidden file.
        moved_ = true;
    }

private:
    static constexpr auto permissions = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                        std::filesystem::perms::group_read | std::filesystem::perms::others_read;

    // Stays in the destination's folder so that the rename does not cross file systems. "a.zip"
    // becomes ".a.zip.part-" plus a UUID.
    static std::filesystem::path hiddenBeside(const std::filesystem::path& destination) {
        std::string name = ".";
        name += destination.filename().string();
        name += partMarker;
        name += UUID::make();
        return destination.parent_path() / name;
    }

    FileDescriptor::Failure failure() const {
        return [path = path_](int error) { return systemError(path.string(), error); };
    }

    // Must be declared before the descriptor: members are initialised in this order, and opening
    // the file uses the path.
    std::filesystem::path path_;
    FileDescriptor file_;
    bool moved_ = false;
};

bool isHttps(const std::string& url) {
    return Url::scheme(url) == "https";
}

// A present destination is re-used without a pin, or when its digest matches.
bool presentFileFits(const std::filesystem::path& destination, const std::optional<std::string>& sha256) {
    if (!std::filesystem::is_regular_file(destination))
        return false;
    if (!sha256)
        return true;
    try {
        return Hashing::sha256(destination) == *sha256;
    } catch (const std::exception&) {
        // A file that cannot be hashed counts as not fitting, so it is downloaded again.
        return false;
    }
}

// Part files of downloads that a killed process left behind; a younger one
// may belong to a download that is still running.
void removeStaleParts(const std::filesystem::path& folder) {
    std::error_code error;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        const size_t marker = name.rfind(partMarker);
        // The text after the last marker must be as long as a UUID, 36 characters. In
        // ".a.zip.part-<UUID>" the name has 48 characters and the marker starts at 6, so 48 - 6 -
        // 6 = 36. The test for npos comes first because the unsigned subtraction would be
        // meaningless without a marker.
        if (name.front() != '.' || marker == std::string::npos || name.size() - marker - partMarker.size() != 36 ||
            !entry.is_regular_file(error))
            continue;
        const auto modified = entry.last_write_time(error);
        // The age runs from the last write, not from the start of the download. A file whose time
        // cannot be read is kept.
        if (!error && now - modified > stalePartAge)
            std::filesystem::remove(entry.path(), error);
    }
}

}  // namespace

// The base class is built first, so the message still reads the parameter before it is moved into
// the member of the same name.
TooLarge::TooLarge(std::string url, std::uint64_t expected)
    : Error("Download von " + url + " abgebrochen: mehr als die erwarteten " + std::to_string(expected) + " Bytes"),
      url(std::move(url)),
      expected(expected) {}

ChecksumMismatch::ChecksumMismatch(std::string url, std::string expected, std::string actual)
    : Error("Prüfsumme falsch für " + Url::lastPathComponent(url) + ": erwartet " + expected + ", erhalten " + actual),
      url(std::move(url)),
      expected(std::move(expected)),
      actual(std::move(actual)) {}

UnpinnedInsecure::UnpinnedInsecure(std::string url)
    : Error("Download ohne Prüfsumme nur über https erlaubt: " + url), url(std::move(url)) {}

void fetch(const std::string& source, const std::filesystem::path& destination,
           const std::optional<std::string>& sha256, const LogSink& log, const std::stop_token& stop,
           std::optional<std::uint64_t> maxBytes) {
    // Without a pin this refuses file URLs as well as http.
    if (!sha256 && !isHttps(source))
        throw UnpinnedInsecure(source);
    if (presentFileFits(destination, sha256)) {
        log(indent + destination.filename().string() + " liegt bereits vor");
        return;
    }
    Files::createDirectories(destination.parent_path());
    removeStaleParts(destination.parent_path());
    log(indent + "lade " + source);

    // Created before the request, so a folder that cannot be written to fails without any network
    // traffic.
    PartFile part(destination);
    Sha256 hash;
    std::uint64_t received = 0;
    const Http::Response response = Http::get(
        {source},
        [&](std::string_view bytes) {
            // Counted before hashing and writing, so the chunk that crosses the limit never
            // reaches the file. With a limit of 100, chunks of 60 and 40 pass, while 60 and 60
            // throw at 120.
            received += bytes.size();
            if (maxBytes && received > *maxBytes)
                throw TooLarge(source, *maxBytes);
            hash.update(bytes);
            part.write(bytes);
        },
        stop);
    if (!response.ok())
        throw Http::BadServerResponse(source, response.status);
    const std::string digest = hash.finalHex();
    if (sha256) {
        // Compared as text, so the pin must use the same letter case as the computed digest.
        if (digest != *sha256)
            throw ChecksumMismatch(source, *sha256, digest);
    } else {
        // Looks at the URL that finally answered, not the one asked for. With a pin the digest
        // decides and this test is not needed.
        if (!isHttps(response.url))
            throw UnpinnedInsecure(response.url);
        log(indent + "ohne feste Prüfsumme geladen (SHA-256 " + digest.substr(0, 16) + "…)");
    }
    part.moveTo(destination);
}

}  // namespace klt::Downloader
