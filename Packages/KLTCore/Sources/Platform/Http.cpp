/*
 * Hands the bytes of a URL to a sink, from disk in chunks or through libcurl. get checks for a
 * stop and picks the way; getRemote sets up a handle, and libcurl calls onBody and onProgress
 * during curl_easy_perform, with a Transfer on the stack as their shared state. Exceptions must
 * not pass through libcurl's C code, so the callbacks store them there and getRemote rethrows them
 * afterwards. fetch collects the body in memory on top of get.
 */
#include "Platform/Http.h"

#include "Platform/Cancellation.h"
#include "Platform/Url.h"

#include <curl/curl.h>

#include <cerrno>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

namespace klt::Http {

namespace {

constexpr long maxRedirects = 16;
// 4 × 1,048,576 = 4,194,304 bytes: the size of one file read, and so the distance between two
// checks for a stop.
constexpr std::size_t fileChunk = 4 << 20;

std::string causeText(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "Rechnername nicht gefunden";
    case CURLE_COULDNT_CONNECT:
        return "keine Verbindung zum Server";
    case CURLE_OPERATION_TIMEDOUT:
        return "Zeitüberschreitung";
    case CURLE_TOO_MANY_REDIRECTS:
        return "zu viele Weiterleitungen";
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "Protokoll nicht unterstützt";
    case CURLE_URL_MALFORMAT:
        return "ungültige Adresse";
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return "Verbindung vorzeitig beendet";
    case CURLE_PEER_FAILED_VERIFICATION:
        return "Serverzertifikat ungültig";
    case CURLE_SSL_CONNECT_ERROR:
        return "TLS-Verbindung fehlgeschlagen";
    default:
        return std::string("Netzwerkfehler (") + curl_easy_strerror(code) + ")";
    }
}

// call_once makes concurrent first requests wait until the global setup has finished, so no handle
// is created before it.
void initializeOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lets unique_ptr free the handle on every way out of getRemote, exceptions included.
struct EasyFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// State shared with libcurl's callbacks during one transfer.
struct Transfer {
    CURL* handle;
    // These references point at getRemote's arguments, which outlive the transfer.
    const BodySink& body;
    const Progress& progress;
    const std::stop_token& stop;
    std::exception_ptr failure;

    // Asked anew on each call because the status changes during redirects: a 302 is judged apart
    // from the 200 that follows. Before the first response it is 0 and counts as not ok.
    bool statusOk() const {
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        return status >= 200 && status <= 299;
    }
};

// libcurl passes 1 as the element size, so `count` is already the number of bytes.
size_t onBody(char* data, size_t, size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    // Reporting the full count as consumed lets the transfer run to its end, so the caller gets
    // the status instead of a write error.
    if (!transfer.statusOk())
        return count;  // an error page: discarded
    try {
        transfer.body(std::string_view(data, count));
        return count;
    } catch (...) {
        transfer.failure = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
}

// A non-zero result makes libcurl abort the transfer. libcurl also calls this while no data flows,
// so a stop request is noticed during a stall too.
int onProgress(void* context, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(context);
    if (transfer.stop.stop_requested())
        return 1;
    if (transfer.progress && transfer.statusOk()) {
        try {
            transfer.progress(std::uint64_t(received), std::uint64_t(total));
        } catch (...) {
            transfer.failure = std::current_exception();
            return 1;
        }
    }
    return 0;
}

Response getFile(const Request& request, const std::filesystem::path& path, const BodySink& body,
                 const std::stop_token& stop, const Progress& progress) {
    std::ifstream in(path, std::ios::binary);
    // Opening a folder as a stream can succeed and fail only on reading, so it is tested here and
    // reported as EISDIR.
    if (!in || std::filesystem::is_directory(path)) {
        throw TransferError(request.url, errnoText(in ? EISDIR : errno));
    }
    std::error_code sizeError;
    const auto total = std::filesystem::file_size(path, sizeError);
    std::vector<char> buffer(fileChunk);
    std::uint64_t received = 0;
    while (in) {
        checkCancelled(stop);
        // The last read comes up short and ends the stream, yet gcount still tells what arrived: 5
        // MiB come as 4 MiB and 1 MiB. A file of exactly 4 MiB needs a second read, which yields 0
        // and breaks the loop.
        in.read(buffer.data(), std::streamsize(buffer.size()));
        const auto count = std::size_t(in.gcount());
        if (count == 0)
            break;
        body(std::string_view(buffer.data(), count));
        received += count;
        // An unknown file size is reported as a total of 0.
        if (progress)
            progress(received, sizeError ? 0 : total);
    }
    // bad() marks a real read error; reaching the end of the file does not set it.
    if (in.bad())
        throw TransferError(request.url, errnoText(errno));
    return Response{0, request.url};
}

Response getRemote(const Request& request, const BodySink& body, const std::stop_token& stop,
                   const Progress& progress) {
    initializeOnce();
    std::unique_ptr<CURL, EasyFree> handle(curl_easy_init());
    if (!handle)
        throw TransferError(request.url, "libcurl nicht verfügbar");
    CURL* curl = handle.get();
    Transfer transfer{curl, body, progress, stop, nullptr};

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects have their own protocol list, which keeps a server from sending the request on to
    // a file URL or another scheme.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, maxRedirects);
    // Stops libcurl from using signals for time-outs, which would not work reliably with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Kaltris");
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // libcurl leaves progress calls off by default; without this line onProgress would not run and
    // a stop request would go unnoticed.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    if (request.timeout)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(request.timeout->count()));
    // Less than one byte a second over the idle time counts as a stall.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(request.idleTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // With the default of 60, a transfer that stays below 1 byte a second for 60 seconds ends as
    // CURLE_OPERATION_TIMEDOUT.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(request.idleTimeout.count()));

    const CURLcode code = curl_easy_perform(curl);
    // Comes before the result code, which would only say that a callback broke off and would hide
    // the sink's own error.
    if (transfer.failure)
        std::rethrow_exception(transfer.failure);
    // A transfer that ended by itself before the stop was noticed keeps its own result or error.
    if (code == CURLE_ABORTED_BY_CALLBACK && stop.stop_requested())
        throw Cancelled();
    if (code != CURLE_OK)
        throw TransferError(request.url, causeText(code));

    Response response;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    const char* effective = nullptr;
    // The text belongs to the handle, so it is copied into the response before the handle is
    // freed.
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    response.url = effective ? effective : request.url;
    return response;
}

}  // namespace

TransferError::TransferError(const std::string& url, const std::string& cause)
    : Error("Laden von " + url + " fehlgeschlagen: " + cause) {}

BadServerResponse::BadServerResponse(const std::string& url, long status)
    : Error("Ungültige Antwort des Servers (HTTP " + std::to_string(status) + ") für " + url),
      url(url),
      status(status) {}

Response get(const Request& request, const BodySink& body, const std::stop_token& stop, const Progress& progress) {
    // A stop requested beforehand thus opens neither a file nor a connection.
    checkCancelled(stop);
    if (const auto path = Url::filePath(request.url))
        return getFile(request, *path, body, stop, progress);
    return getRemote(request, body, stop, progress);
}

Fetched fetch(const Request& request, const std::stop_token& stop) {
    Fetched fetched;
    // For a status such as 404 onBody withholds the page, so the body stays empty and the response
    // carries the status.
    fetched.response = get(
        request, [&](std::string_view bytes) { fetched.body.append(bytes); }, stop);
    return fetched;
}

}  // namespace klt::Http
