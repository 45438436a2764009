/*
 * Serves prepared responses and files over loopback HTTP, with one accepting thread and a worker
 * thread for each connection. acceptLoop() hands a connection to serve(), which reads the request
 * head, records the target and lets send() pick the answer: a response set through respond() or
 * redirect() first, then a file through sendFile(), else 404. mutex_ guards the response table,
 * the request list and the open connections, while stopping_ is atomic because the sending loops
 * read it without the lock. The destructor wakes blocked threads with shutdown() before it joins
 * them.
 */
#include "Support/HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace klt::test {

namespace {

std::string reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// send() may take only part of the bytes, so the view shrinks by what was taken until it is empty.
// False means that some bytes were not sent.
bool sendAll(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL a client that hung up early would end the whole test process with
        // SIGPIPE.
        const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(std::size_t(sent));
    }
    return true;
}

// The length is announced as given, not measured, which lets send() promise more bytes than
// follow.
std::string head(int status, std::uint64_t length, const std::vector<std::pair<std::string, std::string>>& headers) {
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    text += "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers)
        text += name + ": " + value + "\r\n";
    return text + "\r\n";
}

// The target without its query, "" when it could leave the root folder.
std::string localPath(const std::string& target) {
    const std::string path = target.substr(0, target.find('?'));
    if (path.empty() || path[0] != '/' || path.find("..") != std::string::npos)
        return "";
    return path.substr(1);
}

}  // namespace

HttpServer::HttpServer(std::filesystem::path root) : root_(std::move(root)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is still zero, so bind() lets the system pick one and getsockname()
    // reads it back for url().
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("test HTTP server cannot listen");
    }
    port_ = ntohs(address.sin_port);
    // Started last: the thread uses listener_, and clients can connect as soon as the constructor
    // returns.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

HttpServer::~HttpServer() {
    {
        // Setting the flag under the lock leaves a new connection two ways: it is already listed
        // and gets shut down here, or acceptLoop() sees the flag and closes it.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const int connection : connections_)
            ::shutdown(connection, SHUT_RDWR);
    }
    ::shutdown(listener_, SHUT_RDWR);
    // The acceptor goes first, because it may still add to workers_. The lock is not held while
    // joining, since each worker needs it to finish.
    acceptor_.join();
    for (auto& worker : workers_)
        worker.join();
    ::close(listener_);
}

std::string HttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// A later call for the same path replaces the response. The path may include a query, which then
// matches only that exact target.
void HttpServer::respond(const std::string& path, Response response) {
    std::lock_guard lock(mutex_);
    responses_[path] = std::move(response);
}

void HttpServer::redirect(const std::string& path, const std::string& location, int status) {
    respond(path, Response{.status = status, .headers = {{"Location", location}}});
}

std::vector<std::string> HttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void HttpServer::acceptLoop() {
    while (true) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR && !stopping_)
                continue;
            return;
        }
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(connection);
            return;
        }
        // The descriptor is listed before its worker starts, so serve() finds it when it removes
        // it.
        connections_.push_back(connection);
        workers_.emplace_back([this, connection] { serve(connection); });
    }
}

void HttpServer::serve(int connection) {
    std::string request;
    char buffer[4096];
    // The head may arrive in several pieces, so the blank line is searched for in all that was
    // read so far. The size limit ends the reading of a head without one.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        request.append(buffer, std::size_t(got));
    }
    // "GET /a HTTP/1.1" has its spaces at 3 and 6, so the target is the 2 characters from 4, "/a".
    // The method is not looked at.
    const auto firstSpace = request.find(' ');
    const auto secondSpace = request.find(' ', firstSpace + 1);
    if (firstSpace != std::string::npos && secondSpace != std::string::npos) {
        const std::string target = request.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        {
            // Recorded before the answer goes out, so a client that has its response can rely on
            // requests() listing the target.
            std::lock_guard lock(mutex_);
            requests_.push_back(target);
        }
        send(connection, target);
    }
    // Removing and closing happen under one lock; otherwise the destructor could shut down a
    // descriptor number that the system had already given to something else.
    std::lock_guard lock(mutex_);
    connections_.erase(std::find(connections_.begin(), connections_.end(), connection));
    ::close(connection);
}

void HttpServer::send(int connection, const std::string& target) {
    Response response{.status = 404, .body = "not found"};
    bool found = false;
    {
        std::lock_guard lock(mutex_);
        // The exact target wins: "/a?x=1" is looked up whole, then as "/a".
        auto entry = responses_.find(target);
        if (entry == responses_.end())
            entry = responses_.find(target.substr(0, target.find('?')));
        if (entry != responses_.end()) {
            // Copied so that the lock is free during a slow or stalled answer and respond() can
            // change the table meanwhile.
            response = entry->second;
            found = true;
        }
    }
    const std::string path = localPath(target);
    if (!found && !root_.empty() && !path.empty() && std::filesystem::is_regular_file(root_ / path)) {
        sendFile(connection, root_ / path);
        return;
    }
    if (!sendAll(connection, head(response.status, response.body.size() + response.missingBytes, response.headers))) {
        return;
    }
    // A chunk size of 0 means the whole body at once. With 10 bytes and a chunk size of 4 the
    // pieces are 4, 4 and 2 bytes, and the pause also follows the last one.
    const std::size_t chunk = response.chunkSize ? response.chunkSize : std::max<std::size_t>(response.body.size(), 1);
    for (std::size_t offset = 0; offset < response.body.size() && !stopping_; offset += chunk) {
        if (!sendAll(connection, std::string_view(response.body).substr(offset, chunk)))
            return;
        if (response.pause.count() > 0)
            std::this_thread::sleep_for(response.pause);
    }
    // The destructor's shutdown ends this wait too.
    char ignored;
    while (response.stall && ::recv(connection, &ignored, 1, 0) > 0) {
    }
}

bool HttpServer::sendFile(int connection, const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0)
            ::close(fd);
        return sendAll(connection, head(500, 0, {}));
    }
    bool ok = sendAll(connection, head(200, std::uint64_t(info.st_size), {}));
    off_t offset = 0;
    while (ok && offset < info.st_size && !stopping_) {
        // sendfile() advances offset itself and may send less than asked, hence the loop. A result
        // of 0, as when the file has shrunk, ends it as a failure.
        ok = ::sendfile(connection, fd, &offset, std::size_t(info.st_size - offset)) > 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace klt::test
