#pragma once

#include "Platform/Error.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

// GET requests over http(s) with libcurl; file URLs are read from disk.
namespace klt::Http {

// A request that did not complete: "Laden von <url> fehlgeschlagen: <cause>".
class TransferError : public Error {
public:
    TransferError(const std::string& url, const std::string& cause);
};

// A server answered with a status outside 200–299.
class BadServerResponse : public Error {
public:
    BadServerResponse(const std::string& url, long status);
    std::string url;
    long status;
};

struct Request {
    Request(std::string url, std::optional<std::chrono::milliseconds> timeout = std::nullopt)
        : url(std::move(url)), timeout(timeout) {}

    std::string url;
    // Limit for the whole request, redirects and body included.
    std::optional<std::chrono::milliseconds> timeout;
    // How long the request may wait for a connection or for the next bytes:
    // the platform's default request interval, in whole seconds as libcurl
    // measures them.
    std::chrono::seconds idleTimeout{60};
};

struct Response {
    // The final status after redirects; 0 for a file URL.
    long status = 0;
    // The URL that answered, after redirects.
    std::string url;

    bool isHttp() const { return status != 0; }
    // 200 to 299, or any file read.
    bool ok() const { return !isHttp() || (status >= 200 && status <= 299); }
};

// Receives the body as it arrives; only for a response that is ok(), so an
// error page never reaches it. An exception thrown here ends the request and
// is passed on.
using BodySink = std::function<void(std::string_view bytes)>;

// Bytes received so far and the announced total (0 while unknown).
using Progress = std::function<void(std::uint64_t received, std::uint64_t total)>;

// Performs the request, following redirects (http and https only). A status
// outside 200–299 is returned, not thrown. Throws TransferError on a network
// or file failure (a passed time-out included) and Cancelled when `stop` is
// requested.
Response get(const Request& request, const BodySink& body, const std::stop_token& stop, const Progress& progress = {});

// The whole body in memory, with the response.
struct Fetched {
    Response response;
    std::string body;
};
Fetched fetch(const Request& request, const std::stop_token& stop);

}  // namespace klt::Http
