#include "RuntimeKit/Provisioning/Downloader.h"

#include "KLTFoundation/Hashing.h"
#include "Platform/Files.h"
#include "Platform/Http.h"
#include "Platform/UUID.h"
#include "Platform/Url.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace klt::Downloader {

namespace {

const std::string indent = "      ";

// The hidden file a download is written to; removed unless it was moved into place.
class PartFile {
public:
    explicit PartFile(const std::filesystem::path& destination) : path_(hiddenBeside(destination)) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ < 0)
            throw systemError(path_.string(), errno);
    }
    ~PartFile() {
        close();
        if (!moved_) {
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
        }
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    void write(std::string_view bytes) {
        Files::writeAll(fd_, bytes, [&](int error) { return systemError(path_.string(), error); });
    }

    // Closes the file and renames it over the destination in one step.
    void moveTo(const std::filesystem::path& destination) {
        if (::close(std::exchange(fd_, -1)) != 0)
            throw systemError(path_.string(), errno);
        if (::rename(path_.c_str(), destination.c_str()) != 0)
            throw systemError(destination.string(), errno);
        moved_ = true;
    }

private:
    static std::filesystem::path hiddenBeside(const std::filesystem::path& destination) {
        std::string name = ".";
        name += destination.filename().string();
        name += ".part-";
        name += UUID::make();
        return destination.parent_path() / name;
    }

    void close() {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }

    std::filesystem::path path_;
    int fd_ = -1;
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
        return false;
    }
}

}  // namespace

ChecksumMismatch::ChecksumMismatch(std::string url, std::string expected, std::string actual)
    : Error("Prüfsumme falsch für " + Url::lastPathComponent(url) + ": erwartet " + expected + ", erhalten " + actual),
      url(std::move(url)),
      expected(std::move(expected)),
      actual(std::move(actual)) {}

UnpinnedInsecure::UnpinnedInsecure(std::string url)
    : Error("Download ohne Prüfsumme nur über https erlaubt: " + url), url(std::move(url)) {}

void fetch(const std::string& source, const std::filesystem::path& destination,
           const std::optional<std::string>& sha256, const Log& log, const std::stop_token& stop) {
    if (!sha256 && !isHttps(source))
        throw UnpinnedInsecure(source);
    if (presentFileFits(destination, sha256)) {
        log(indent + destination.filename().string() + " liegt bereits vor");
        return;
    }
    Files::createDirectories(destination.parent_path());
    log(indent + "lade " + source);

    PartFile part(destination);
    Sha256 hash;
    const Http::Response response = Http::get(
        {source},
        [&](std::string_view bytes) {
            hash.update(bytes);
            part.write(bytes);
        },
        stop);
    if (!response.ok())
        throw Http::BadServerResponse(source, response.status);
    const std::string digest = hash.finalHex();
    if (sha256) {
        if (digest != *sha256)
            throw ChecksumMismatch(source, *sha256, digest);
    } else {
        if (!isHttps(response.url))
            throw UnpinnedInsecure(response.url);
        log(indent + "ohne feste Prüfsumme geladen (SHA-256 " + digest.substr(0, 16) + "…)");
    }
    part.moveTo(destination);
}

}  // namespace klt::Downloader
