#pragma once

#include "KLTFoundation/LogSink.h"
#include "Platform/Error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

// Downloads one URL to one local file, checking a pinned SHA-256 while the
// bytes arrive. Without a pin only https is accepted.
namespace klt::Downloader {

// "Prüfsumme falsch für <file>: erwartet <pin>, erhalten <digest>"
class ChecksumMismatch : public Error {
public:
    ChecksumMismatch(std::string url, std::string expected, std::string actual);
    std::string url;
    std::string expected;
    std::string actual;
};

// "Download ohne Prüfsumme nur über https erlaubt: <url>"
class UnpinnedInsecure : public Error {
public:
    explicit UnpinnedInsecure(std::string url);
    std::string url;
};

// "Download von <url> abgebrochen: mehr als die erwarteten <n> Bytes"
class TooLarge : public Error {
public:
    TooLarge(std::string url, std::uint64_t expected);
    std::string url;
    std::uint64_t expected;
};

// Makes `destination` a file with the content of `source` (http, https or a
// file URL). A present destination is kept when it matches the pin (or when
// there is none). The new content goes to a hidden file beside the
// destination and replaces it only once it passed the checks; on any failure,
// a stop request included, the destination is left as it was and the hidden
// file is removed. Hidden files of earlier downloads beside the destination
// that are older than a day are removed first. With `maxBytes`, the transfer
// stops as soon as the body grows past it.
// Throws UnpinnedInsecure (before anything is touched, or after a redirect
// away from https), ChecksumMismatch, TooLarge, Http::BadServerResponse,
// Http::TransferError, Cancelled and file errors.
void fetch(const std::string& source, const std::filesystem::path& destination,
           const std::optional<std::string>& sha256, const LogSink& log, const std::stop_token& stop = {},
           std::optional<std::uint64_t> maxBytes = std::nullopt);

}  // namespace klt::Downloader
