#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace klt::test {

// An HTTP/1.1 server on 127.0.0.1 with a port of the system's choosing, for
// tests. It answers GET requests from its table of responses, else with the
// files below its root folder, else 404; every connection gets its own
// thread and is closed after one response. The destructor stops everything.
class HttpServer {
public:
    struct Response {
        int status = 200;
        std::string body{};
        std::vector<std::pair<std::string, std::string>> headers{};
        // Body sent in pieces of this size with a pause after each piece.
        std::size_t chunkSize = 0;
        std::chrono::milliseconds pause{0};
        // Announce this many more bytes than the body holds, then hang up.
        std::size_t missingBytes = 0;
        // After the body, keep the connection open without sending anything
        // until the client hangs up or the server stops.
        bool stall = false;
    };

    explicit HttpServer(std::filesystem::path root = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // "http://127.0.0.1:<port>" followed by the path ("/index.json").
    std::string url(const std::string& path = "/") const;

    void respond(const std::string& path, Response response);
    void redirect(const std::string& path, const std::string& location, int status = 302);

    // The request targets received so far, in order of arrival.
    std::vector<std::string> requests() const;

private:
    void acceptLoop();
    void serve(int connection);
    void send(int connection, const std::string& target);
    bool sendFile(int connection, const std::filesystem::path& file);

    std::filesystem::path root_;
    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Response> responses_;
    std::vector<std::string> requests_;
    std::vector<int> connections_;
    std::vector<std::thread> workers_;
    std::atomic<bool> stopping_ = false;
    std::thread acceptor_;
};

}  // namespace klt::test
