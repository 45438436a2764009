/*
 * Drives Http::fetch and Http::get against a local test server, file URLs and sockets that never
 * answer. An HTTP error status is a normal result with an empty body, while a transfer that breaks
 * throws a TransferError naming the URL and a German cause. Stop requests surface as Cancelled,
 * and an exception from the caller's sink comes out as itself. The timing tests pair a slow or
 * stalled server with an upper bound on elapsed time, so a limit that is ignored shows as a
 * failure.
 */
#include "Platform/Http.h"

#include "Platform/Cancellation.h"
#include "Support/HttpServer.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace klt {
namespace {

using test::HttpServer;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

TEST(HttpTest, AnswersAreReturnedWithTheirStatusAndOnlyOkBodiesAreDelivered) {
    test::TempFolder root;
    test::writeFile(root / "files/a.bin", "file body");
    HttpServer server(root.path());
    server.respond("/gone", {.status = 404, .body = "error page"});
    server.respond("/teapot", {.status = 418, .body = "short and stout"});
    server.respond("/created", {.status = 201, .body = "made"});
    server.redirect("/moved", "/files/a.bin");
    // Two hops with both forms of target: /twice leads to the full URL of /moved, which leads on
    // to the bare path /files/a.bin.
    server.redirect("/twice", server.url("/moved"), 301);
    server.redirect("/to-missing", "/gone");

    struct Case {
        std::string path;
        long status;
        std::string body;
        // Where the request ends after all redirects; the response reports this URL and not the
        // one asked for.
        std::string finalPath;
    };
    // The error rows expect an empty body although /gone and /teapot do send text, so an error
    // page can never be taken for content. Status 201 shows that success means the whole range
    // from 200 to 299.
    const std::vector<Case> cases{
        {"/files/a.bin", 200, "file body", "/files/a.bin"},
        {"/created", 201, "made", "/created"},
        {"/gone", 404, "", "/gone"},
        {"/teapot", 418, "", "/teapot"},
        {"/missing", 404, "", "/missing"},
        {"/moved", 200, "file body", "/files/a.bin"},
        {"/twice", 200, "file body", "/files/a.bin"},
        {"/to-missing", 404, "", "/gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto fetched = Http::fetch({server.url(c.path)}, {});
        EXPECT_EQ(fetched.response.status, c.status);
        EXPECT_EQ(fetched.response.ok(), c.status >= 200 && c.status <= 299);
        EXPECT_EQ(fetched.body, c.body);
        EXPECT_EQ(fetched.response.url, server.url(c.finalPath));
    }
}

TEST(HttpTest, FileUrlsAreReadFromDisk) {
    test::TempFolder root;
    test::writeFile(root / "with space/index.json", "{}");
    // The URL carries %20 where the folder on disk has a space, so the path must be decoded before
    // the file is opened.
    const auto fetched = Http::fetch({"file://" + (root / "with%20space/index.json").string()}, {});
    EXPECT_FALSE(fetched.response.isHttp());
    EXPECT_TRUE(fetched.response.ok());
    EXPECT_EQ(fetched.body, "{}");

    const std::string missing = "file://" + (root / "nothing.json").string();
    EXPECT_THAT([&] { Http::fetch({missing}, {}); },
                ThrowsMessage<Http::TransferError>("Laden von " + missing +
                                                   " fehlgeschlagen: Datei oder Verzeichnis nicht gefunden"));
}

TEST(HttpTest, TransferFailuresNameTheUrlAndTheCause) {
    HttpServer server;
    // Ten single bytes with pauses of 100 ms take about a second, well past the 300 ms allowed
    // below.
    server.respond("/slow", {.body = std::string(10, 'x'), .chunkSize = 1, .pause = std::chrono::milliseconds(100)});
    // The announced length exceeds the four bytes sent, so the end of the connection is an error
    // and not a short but complete body.
    server.respond("/cut", {.body = "half", .missingBytes = 100});
    // A redirect may not leave HTTP for a local file, even though a file URL is accepted when the
    // caller asks for it directly.
    server.redirect("/to-file", "file:///etc/passwd");
    server.redirect("/loop", "/loop");

    const std::string slow = server.url("/slow");
    EXPECT_THAT(
        [&] {
            // This limit covers the transfer as a whole. Bytes keep arriving every 100 ms, so a
            // limit on silence alone would not end it after 300 ms.
            Http::fetch({slow, std::chrono::milliseconds(300)}, {});
        },
        ThrowsMessage<Http::TransferError>("Laden von " + slow + " fehlgeschlagen: Zeitüberschreitung"));
    EXPECT_THAT([&] { Http::fetch({server.url("/cut")}, {}); },
                ThrowsMessage<Http::TransferError>(HasSubstr("/cut fehlgeschlagen: Verbindung vorzeitig beendet")));
    EXPECT_THAT([&] { Http::fetch({server.url("/to-file")}, {}); },
                ThrowsMessage<Http::TransferError>(HasSubstr("fehlgeschlagen: Protokoll nicht unterstützt")));
    EXPECT_THAT([&] { Http::fetch({server.url("/loop")}, {}); },
                ThrowsMessage<Http::TransferError>(HasSubstr("fehlgeschlagen: zu viele Weiterleitungen")));
    EXPECT_THAT([&] { Http::fetch({"ftp://127.0.0.1/x"}, {}); },
                ThrowsMessage<Http::TransferError>(HasSubstr("fehlgeschlagen: Protokoll nicht unterstützt")));

    // The test relies on nothing listening on port 1, so that the connection is refused.
    const std::string closed = "http://127.0.0.1:1/index.json";
    EXPECT_THAT(
        [&] { Http::fetch({closed}, {}); },
        ThrowsMessage<Http::TransferError>("Laden von " + closed + " fehlgeschlagen: keine Verbindung zum Server"));
}

// A listening socket whose queue is full: connecting to it never completes.
class FullListener {
public:
    FullListener() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port in the address is still zero, so bind picks a free one. getsockname then writes
        // the chosen port back into the same address, which the clients below connect to.
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("test listener cannot listen");
        port_ = ntohs(address.sin_port);
        for (int& client : queued_) {
            // Non-blocking sockets let connect return at once even when the queue has no room
            // left. Its result is ignored because an unfinished connection is expected here. Linux
            // still queues a connection with a backlog of zero, hence several clients to fill it.
            client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        // Gives the kernel time to finish the handshakes, so that the queue is full before a test
        // uses the URL.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~FullListener() {
        for (const int client : queued_)
            ::close(client);
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/index.json"; }

private:
    int listener_ = -1;
    int port_ = 0;
    int queued_[3]{};
};

TEST(HttpTest, ARequestEndsWhenItWaitsLongerThanTheIdleTime) {
    HttpServer server;
    server.respond("/headers-only", {.missingBytes = 100, .stall = true});
    server.respond("/part-of-the-body", {.body = "some", .missingBytes = 100, .stall = true});
    FullListener full;
    // Without an idle limit these requests would wait for ever.
    std::stop_source watchdog;
    // After 20 seconds the watchdog stops the request, which then throws Cancelled instead of the
    // expected TransferError, so the test fails rather than hangs. When the test ends sooner, the
    // jthread's destructor requests a stop and joins; sleepFor leaves with Cancelled, which is
    // swallowed because an exception escaping the thread would end the program.
    std::jthread timer([&](std::stop_token finished) {
        try {
            sleepFor(std::chrono::seconds(20), finished);
            watchdog.request_stop();
        } catch (const Cancelled&) {
        }
    });

    // Silence is tried at three stages: after the headers, in the middle of the body, and before
    // the connection is even made.
    for (const std::string& url : {server.url("/headers-only"), server.url("/part-of-the-body"), full.url()}) {
        SCOPED_TRACE(url);
        Http::Request request{url};
        request.idleTimeout = std::chrono::seconds(1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THAT([&] { Http::fetch(request, watchdog.get_token()); },
                    ThrowsMessage<Http::TransferError>("Laden von " + url + " fehlgeschlagen: Zeitüberschreitung"));
        // Ten seconds leave a slow machine ample room over the one second limit, yet lie below the
        // watchdog's twenty.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
}

TEST(HttpTest, AStopRequestEndsARunningTransfer) {
    HttpServer server;
    // Sent in full, this body would take about five seconds (100 bytes at 50 ms each), so ending
    // within three proves that the transfer was cut short.
    server.respond("/slow", {.body = std::string(100, 'x'), .chunkSize = 1, .pause = std::chrono::milliseconds(50)});
    std::stop_source source;
    std::size_t received = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(Http::get(
                     {server.url("/slow")},
                     [&](std::string_view bytes) {
                         received += bytes.size();
                         if (received >= 3)
                             source.request_stop();
                     },
                     source.get_token()),
                 Cancelled);
    // The stop comes at the third byte; the margin up to ten allows for bytes delivered before it
    // is noticed.
    EXPECT_LT(received, 10u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

    // The token is already stopped here, so a new request must end the same way.
    EXPECT_THROW(Http::fetch({server.url("/slow")}, source.get_token()), Cancelled);
}

TEST(HttpTest, AFailingSinkEndsTheTransferWithItsOwnError) {
    HttpServer server;
    server.respond("/data", {.body = std::string(1 << 20, 'x')});
    // The sink throws a type of its own, so the test can tell that the caller gets the sink's
    // error and not a general transfer failure.
    EXPECT_THROW(Http::get({server.url("/data")}, [](std::string_view) { throw std::logic_error("disk full"); }, {}),
                 std::logic_error);
}

TEST(HttpTest, ProgressCountsTheBodyAgainstItsAnnouncedLength) {
    HttpServer server;
    server.respond("/data",
                   {.body = std::string(300000, 'x'), .chunkSize = 100000, .pause = std::chrono::milliseconds(20)});
    std::uint64_t lastReceived = 0, lastTotal = 0;
    Http::get(
        {server.url("/data")}, [](std::string_view) {}, {},
        [&](std::uint64_t received, std::uint64_t total) {
            // A report may repeat the previous count but never fall behind it.
            EXPECT_GE(received, lastReceived);
            lastReceived = received;
            lastTotal = total;
        });
    // The final report has to be complete, 300000 of 300000, or a progress display would stop
    // short of its end.
    EXPECT_EQ(lastReceived, 300000u);
    EXPECT_EQ(lastTotal, 300000u);
}

}  // namespace
}  // namespace klt
