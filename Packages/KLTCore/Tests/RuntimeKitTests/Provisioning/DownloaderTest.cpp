/*
 * Runs Downloader::fetch against a local HTTP server and checks what ends up in the target folder,
 * in the log and in the server's request list. Each test states a target, a URL and usually a
 * pinned SHA-256 digest, and a failing transfer must leave the earlier file and no partial file.
 * Without a pin a present file is accepted unseen and a new one may only come over https. Further
 * tests cover cancelling, truncated bodies, a size limit and the clearing of old part files.
 */
#include "RuntimeKit/Provisioning/Downloader.h"

#include "KLTFoundation/Hashing.h"
#include "Platform/Cancellation.h"
#include "Platform/Http.h"
#include "Support/Drives.h"
#include "Support/HttpServer.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace klt {
namespace {

using test::HttpServer;
using test::names;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

namespace fs = std::filesystem;

// Members are built in the order they are declared: the digest needs the content, the target needs
// its folder, and the server needs the path of the served folder. Keep that order when adding
// fields.
class DownloaderTest : public ::testing::Test {
protected:
    // The served file is written in the body, when content and served already exist.
    DownloaderTest() : server(served.path()) { test::writeFile(served / "engine.tar.xz", content); }

    void fetch(const std::string& url, const std::optional<std::string>& pin, const std::stop_token& stop = {},
               std::optional<std::uint64_t> maxBytes = std::nullopt) {
        // The log callback appends to the fixture, so lines from several fetches in one test add
        // up unless the log is cleared.
        Downloader::fetch(
            url, target, pin, [this](const std::string& line) { log.push_back(line); }, stop, maxBytes);
    }

    // This makes 100003 bytes, long enough for the slow and size-limited tests to break off
    // midway.
    const std::string content = std::string(100000, 'e') + "end";
    const std::string digest = Hashing::sha256(std::string_view(content));
    test::TempFolder served;
    test::TempFolder folder;
    fs::path target = folder / "engine.tar.xz";
    HttpServer server;
    std::vector<std::string> log;
};

TEST_F(DownloaderTest, APinnedDownloadIsVerifiedAndNamedInTheLog) {
    const std::string url = server.url("/engine.tar.xz");
    fetch(url, digest);
    EXPECT_EQ(test::readFile(target), content);
    EXPECT_THAT(log, ElementsAre("      lade " + url));
    // The listing includes names with a leading dot, so this also proves that no part file was
    // left.
    EXPECT_THAT(names(folder.path()), ElementsAre("engine.tar.xz"));

    log.clear();
    fetch(url, digest);
    EXPECT_THAT(log, ElementsAre("      engine.tar.xz liegt bereits vor"));
    // Still one request after two fetches: the second one matched the pin against the file on
    // disk.
    EXPECT_EQ(server.requests().size(), 1u);
}

// Renamed into place only once on the drive: a pulled drive keeps the old file or the whole new one.
TEST_F(DownloaderTest, AFinishedDownloadIsOnTheDevice) {
    test::LoopDrive drive(folder / "drive.img", folder / "drive", "5a1e0000-0000-4000-8000-000000000002", "KLTSYNC");
    if (!drive.mounted())
        GTEST_SKIP() << "needs root and a loop device";
    // The target moves onto the mounted drive, so the download has to reach that device and not
    // just the temporary folder around it.
    target = folder / "drive/engine.tar.xz";
    fetch(server.url("/engine.tar.xz"), digest);
    EXPECT_TRUE(drive.deviceHolds(content));
}

// Presence alone is not enough when a pin is given: "stale" hashes to something else, so exactly
// one request replaces it.
TEST_F(DownloaderTest, APresentFileWithAnotherDigestIsReplaced) {
    test::writeFile(target, "stale");
    fetch(server.url("/engine.tar.xz"), digest);
    EXPECT_EQ(test::readFile(target), content);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(DownloaderTest, AWrongDigestLeavesThePresentFileAndNoPartialFile) {
    test::writeFile(target, "previous");
    // Has the length of a SHA-256 digest in hex but does not match the content, so the failure
    // comes from the comparison and not from the form of the pin.
    const std::string pin(64, 'a');
    try {
        fetch(server.url("/engine.tar.xz?v=2"), pin);
        FAIL() << "no mismatch";
    } catch (const Downloader::ChecksumMismatch& error) {
        // The message names the file without the "?v=2" of the URL, and gives both digests so the
        // reader can compare them.
        EXPECT_EQ(std::string(error.what()),
                  "Prüfsumme falsch für engine.tar.xz: erwartet " + pin + ", erhalten " + digest);
        EXPECT_EQ(error.actual, digest);
    }
    EXPECT_EQ(test::readFile(target), "previous");
    EXPECT_THAT(names(folder.path()), ElementsAre("engine.tar.xz"));
}

// A digest in capitals stands for the same hash but counts as a mismatch, so pins have to be
// written in lower case.
TEST_F(DownloaderTest, ThePinIsComparedAsExactText) {
    std::string upper = digest;
    for (char& c : upper)
        c = char(std::toupper(c));
    EXPECT_THAT([&] { fetch(server.url("/engine.tar.xz"), upper); },
                ThrowsMessage<Downloader::ChecksumMismatch>(HasSubstr("erwartet " + upper + ", erhalten " + digest)));
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(DownloaderTest, AServerErrorFailsAndKeepsThePresentFile) {
    test::writeFile(target, "previous");
    // The body matters too: an error page must not be stored as if it were the requested file.
    server.respond("/gone.tar.xz", {.status = 404, .body = "error page"});
    const std::string url = server.url("/gone.tar.xz");
    try {
        fetch(url, digest);
        FAIL() << "no error";
    } catch (const Http::BadServerResponse& error) {
        EXPECT_EQ(error.status, 404);
        EXPECT_EQ(std::string(error.what()), "Ungültige Antwort des Servers (HTTP 404) für " + url);
    }
    EXPECT_EQ(test::readFile(target), "previous");
    EXPECT_THAT(names(folder.path()), ElementsAre("engine.tar.xz"));
}

TEST_F(DownloaderTest, WithoutAPinOnlyHttpsIsAccepted) {
    // The Downloads folder does not exist yet, which lets the test see whether a refused fetch
    // creates it.
    target = folder / "Downloads/engine.tar.xz";
    for (const std::string& url : {server.url("/engine.tar.xz"), std::string("file:///etc/hostname"),
                                   std::string("engine.tar.xz"), std::string("ftp://host/engine.tar.xz")}) {
        SCOPED_TRACE(url);
        EXPECT_THAT([&] { fetch(url, std::nullopt); }, ThrowsMessage<Downloader::UnpinnedInsecure>(
                                                           "Download ohne Prüfsumme nur über https erlaubt: " + url));
    }
    // The refusal comes before any side effect: no log line, no folder, no request.
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(fs::exists(target.parent_path()));
    EXPECT_TRUE(server.requests().empty());

    // https passes the rule and reaches the network (nothing listens on port 1).
    EXPECT_THAT([&] { fetch("https://127.0.0.1:1/engine.tar.xz", std::nullopt); },
                ThrowsMessage<Http::TransferError>(HasSubstr("keine Verbindung zum Server")));
}

TEST_F(DownloaderTest, AnUnpinnedHttpsFileAlreadyPresentIsKeptEvenWhenStale) {
    test::writeFile(target, "stale");
    // Nothing listens on port 1, so returning without an error proves that no connection was
    // tried. Without a pin there is nothing to compare the old content with.
    fetch("https://127.0.0.1:1/engine.tar.xz", std::nullopt);
    EXPECT_THAT(log, ElementsAre("      engine.tar.xz liegt bereits vor"));
    EXPECT_EQ(test::readFile(target), "stale");
}

// A file URL is refused without a pin but accepted with one, since the digest then vouches for the
// content.
TEST_F(DownloaderTest, AFileUrlWithAPinIsCopied) {
    const std::string url = "file://" + (served / "engine.tar.xz").string();
    fetch(url, digest);
    EXPECT_EQ(test::readFile(target), content);
}

TEST_F(DownloaderTest, AStopMidDownloadLeavesNothingBehind) {
    test::writeFile(target, "previous");
    // 100003 bytes in chunks of 250 make 401 chunks, and at 20 ms each that is about eight
    // seconds. The stop after 200 ms therefore falls near the tenth chunk.
    server.respond("/slow.tar.xz", {.body = content, .chunkSize = 250, .pause = std::chrono::milliseconds(20)});
    std::stop_source stop;
    // The body takes eight seconds; stop while it is arriving.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    EXPECT_THROW(fetch(server.url("/slow.tar.xz"), digest, stop.get_token()), Cancelled);
    EXPECT_EQ(test::readFile(target), "previous");
    EXPECT_THAT(names(folder.path()), ElementsAre("engine.tar.xz"));
}

TEST_F(DownloaderTest, ATruncatedTransferFailsWithoutTouchingTheDestination) {
    // The body ends 1000 bytes short. The expected TransferError, not a ChecksumMismatch, shows
    // that the shortfall is noticed in the transfer itself, before digests are compared.
    server.respond("/cut.tar.xz", {.body = content.substr(0, 5000), .missingBytes = 1000});
    EXPECT_THAT([&] { fetch(server.url("/cut.tar.xz"), digest); },
                ThrowsMessage<Http::TransferError>(HasSubstr("Verbindung vorzeitig beendet")));
    EXPECT_THAT(names(folder.path()), ElementsAre());
}

// A server that keeps sending: the transfer ends as soon as it passes the
// expected size, not when the server stops (here: never).
TEST_F(DownloaderTest, ADownloadStopsOnceItPassesItsSize) {
    test::writeFile(target, "previous");
    // The server stalls after the body instead of finishing, so a limit checked only at the end of
    // the transfer would never take effect.
    server.respond("/endless.tar.xz", {.body = content, .stall = true});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THAT([&] { fetch(server.url("/endless.tar.xz"), digest, {}, 2000); },
                ThrowsMessage<Downloader::TooLarge>("Download von " + server.url("/endless.tar.xz") +
                                                    " abgebrochen: mehr als die erwarteten 2000 Bytes"));
    // A generous bound that tells stopping at the limit from waiting for the server.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(test::readFile(target), "previous");
    EXPECT_THAT(names(folder.path()), ElementsAre("engine.tar.xz"));

    // The limit is inclusive: a body of exactly 100003 bytes passes with a limit of 100003.
    fetch(server.url("/engine.tar.xz"), digest, {}, content.size());
    EXPECT_EQ(test::readFile(target), content);
}

// Part files that a killed download left are removed once they are a day old.
TEST_F(DownloaderTest, OldPartFilesAreRemovedWhenADownloadStarts) {
    const std::string uuid = "0B6F2C1E-8D3A-4F5B-9C7E-1A2B3C4D5E6F";
    // The first two must go, the second although it belongs to another download. The others stay:
    // one is too young, one has no UUID after "part-", and one lacks the leading dot.
    const std::vector<std::string> parts{".engine.tar.xz.part-" + uuid, ".other.exe.part-" + uuid,
                                         ".young.part-" + uuid, ".keep.part-short", "keep.part-" + uuid};
    for (const std::string& name : parts) {
        test::writeFile(folder / name, "half");
        // The time is set after writing, because writing would renew it. At 25 hours the files are
        // just past the one-day limit.
        if (name != ".young.part-" + uuid)
            fs::last_write_time(folder / name, fs::file_time_type::clock::now() - std::chrono::hours(25));
    }
    fetch(server.url("/engine.tar.xz"), digest);
    EXPECT_THAT(names(folder.path()),
                ElementsAre(".keep.part-short", ".young.part-" + uuid, "engine.tar.xz", "keep.part-" + uuid));
}

}  // namespace
}  // namespace klt
