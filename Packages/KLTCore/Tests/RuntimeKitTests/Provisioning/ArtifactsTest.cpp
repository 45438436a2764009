/*
 * Exercises fetching a catalog's artifacts and unpacking them against real files, a loopback
 * server and the system's tar, bsdtar and xz. A download turns an artifact's address and its
 * catalog's base into a source, stores the bytes under a name made from the digest, and keeps them
 * only if the digest matches. Unpacking replaces a destination folder as a whole or, on failure,
 * leaves it as it was. The tests therefore look at what remains on disk after an error as well as
 * at the message. The unpack tests share a destination that already holds a stale file, which
 * shows whether it was replaced or kept.
 */
#include "RuntimeKit/Provisioning/Artifacts.h"

#include "KLTFoundation/Hashing.h"
#include "Platform/Url.h"
#include "RuntimeKit/Provisioning/Downloader.h"
#include "Support/HttpServer.h"
#include "Support/Shell.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

namespace klt {
namespace {

using test::HttpServer;
using test::names;
using test::quoted;
using test::shell;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

namespace fs = std::filesystem;

// Digest and size come from the given content, so the artifact matches what is served only if the
// test serves the same bytes. Tests force a mismatch by passing other content here.
Artifact artifactFor(const std::string& url, const std::string& content) {
    return Artifact{url, Hashing::sha256(std::string_view(content)), int64_t(content.size())};
}

class ArtifactsTest : public ::testing::Test {
protected:
    std::vector<std::string> log;
    // Lines pile up in log over a test, so a test that wants those of a second call clears it
    // first.
    LogSink logger = [this](const std::string& line) { log.push_back(line); };
    test::TempFolder temp;
};

TEST_F(ArtifactsTest, RelativeUrlsResolveInsideTheBaseFolderWithOrWithoutSlash) {
    struct Case {
        std::string url, base, source;
    };
    const std::vector<Case> cases{
        {"games/a.aar", "https://cdn.example/catalog", "https://cdn.example/catalog/games/a.aar"},
        {"games/a.aar", "https://cdn.example/catalog/", "https://cdn.example/catalog/games/a.aar"},
        {"https://mirror.example/a.aar", "https://cdn.example/catalog", "https://mirror.example/a.aar"},
        {"a b.aar", "https://cdn.example/catalog", "https://cdn.example/catalog/a%20b.aar"},
        {"games/a.aar", "file:///srv/catalog", "file:///srv/catalog/games/a.aar"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Artifacts::sourceURL({c.url, "", 0}, c.base), c.source) << c.url << " in " << c.base;
    }
    EXPECT_EQ(Artifacts::directoryURL("https://cdn.example/c"), "https://cdn.example/c/");
    EXPECT_EQ(Artifacts::directoryURL("https://cdn.example/c/"), "https://cdn.example/c/");
}

TEST_F(ArtifactsTest, ADownloadIsNamedAfterItsDigestAndReusedWhenItMatches) {
    HttpServer server(temp.path());
    // Sizes are logged in decimal megabytes with a comma, so 2500000 bytes read "2,5 MB".
    const std::string content(2'500'000, 'w');
    test::writeFile(temp / "serve/engines/wine.tar.xz", content);
    const Artifact artifact = artifactFor("engines/wine.tar.xz", content);
    const fs::path downloads = temp / "Downloads";

    const fs::path file = Artifacts::download(artifact, server.url("/serve"), downloads, logger);
    // The name is the first 12 digits of the digest, a dash and the last part of the address; the
    // "engines" folder is dropped.
    EXPECT_EQ(file, downloads / (artifact.sha256.substr(0, 12) + "-wine.tar.xz"));
    EXPECT_EQ(test::readFile(file), content);
    EXPECT_THAT(log,
                ElementsAre("Lade wine.tar.xz (2,5 MB) …", "      lade " + server.url("/serve/engines/wine.tar.xz")));

    log.clear();
    // The file on disk already has the right digest, so nothing is logged and the server still
    // counts one request.
    EXPECT_EQ(Artifacts::download(artifact, server.url("/serve/"), downloads, logger), file);
    EXPECT_THAT(log, IsEmpty());
    EXPECT_EQ(server.requests().size(), 1u);

    // The same file name with another digest lives beside it.
    const std::string newer = content + "v2";
    test::writeFile(temp / "serve/engines/wine.tar.xz", newer);
    // Another digest gives another prefix, so a new version neither overwrites the old file nor is
    // mistaken for it.
    const fs::path second =
        Artifacts::download(artifactFor("engines/wine.tar.xz", newer), server.url("/serve"), downloads, logger);
    EXPECT_NE(second, file);
    EXPECT_EQ(names(downloads).size(), 2u);
}

TEST_F(ArtifactsTest, ADownloadWithAnotherDigestFailsAndLeavesNoFile) {
    HttpServer server(temp.path());
    test::writeFile(temp / "pkg.aar", "tampered");
    // "original" and "tampered" are both 8 bytes long, so only the digest can tell them apart, not
    // the size.
    Artifact artifact = artifactFor("pkg.aar", "original");
    EXPECT_THAT([&] { Artifacts::download(artifact, server.url("/"), temp / "Downloads", logger); },
                ThrowsMessage<Downloader::ChecksumMismatch>(StartsWith("Prüfsumme falsch für pkg.aar: erwartet ")));
    // The folder is created before the check fails, but the rejected bytes do not stay in it.
    EXPECT_TRUE(fs::is_directory(temp / "Downloads"));
    EXPECT_THAT(names(temp / "Downloads"), IsEmpty());
}

TEST_F(ArtifactsTest, AFileFromALocalCatalogIsClonedSilentlyAndChecked) {
    test::writeFile(temp / "catalog/games/pkg.aar", "package");
    const std::string base = Url::fromPath(temp / "catalog", true);
    const fs::path file =
        Artifacts::download(artifactFor("games/pkg.aar", "package"), base, temp / "Downloads", logger);
    EXPECT_EQ(test::readFile(file), "package");
    EXPECT_THAT(log, IsEmpty());

    // The digest of "other" leads to a new file name, so the copy made above is not reused and the
    // catalog's file is checked. This path throws a plain message without the two digests.
    EXPECT_THAT([&] { Artifacts::download(artifactFor("games/pkg.aar", "other"), base, temp / "Downloads", logger); },
                ThrowsMessage<Error>("Prüfsumme falsch: pkg.aar"));
}

// A server's catalog names no local files, a folder's catalog nothing on the network.
TEST_F(ArtifactsTest, AnArtifactsSchemeFollowsItsCatalogs) {
    test::writeFile(temp / "catalog/games/pkg.aar", "package");
    const std::string folder = Url::fromPath(temp / "catalog", true);
    // The test starts no server, so the cases with this base must fail on the address alone,
    // before a transfer.
    const std::string server = "http://127.0.0.1:9/catalog/";
    const std::string notLocal = "“: ein Katalog über http(s) lädt nur über http(s)";
    const std::string onlyFiles = "“: ein Katalog aus einem Ordner nennt nur Dateien (file:)";
    struct Case {
        std::string url, base, message;
    } cases[] = {
        {"file:///etc/passwd", server, "Ungültige Adresse „file:///etc/passwd" + notLocal},
        {"file:/etc/passwd", "https://cdn.example/c", "Ungültige Adresse „file:///etc/passwd" + notLocal},
        {folder + "games/", server, "Ungültige Adresse „" + folder + "games/" + notLocal},
        {"ftp://cdn.example/a.aar", server, "Ungültige Adresse „ftp://cdn.example/a.aar" + notLocal},
        {"https://cdn.example/a.aar", folder, "Ungültige Adresse „https://cdn.example/a.aar" + onlyFiles},
        {"games/", folder, (temp / "catalog/games/").string() + " ist keine Datei"},
        {"file:///dev/zero", folder, "/dev/zero ist keine Datei"},
    };
    for (const Case& c : cases) {
        EXPECT_THAT([&] { Artifacts::download(artifactFor(c.url, "package"), c.base, temp / "Downloads", logger); },
                    ThrowsMessage<Artifacts::DownloadError>(c.message))
            << c.url;
        EXPECT_THAT(names(temp / "Downloads"), IsEmpty());
    }
}

TEST_F(ArtifactsTest, ADigestThatWouldLeaveTheFolderIsRefused) {
    // The first twelve characters of the digest become the start of the file name, and here they
    // are "../../../../". Joined to the downloads folder that would climb four levels, so the name
    // has to be refused.
    Artifact artifact{"https://cdn.example/x.aar", "../../../../etc/passwd" + std::string(40, '0'), 1};
    EXPECT_THAT([&] { Artifacts::download(artifact, "https://cdn.example/", temp / "Downloads", logger); },
                ThrowsMessage<Error>(StartsWith("Ungültiger Dateiname")));
}

// The largest resident size the test process has had, in bytes.
std::int64_t peakMemory() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes. It is a high-water mark that never falls, so a
    // difference of two readings shows only growth beyond the earlier peak.
    return std::int64_t(usage.ru_maxrss) * 1024;
}

TEST_F(ArtifactsTest, AToolsOutputIsDiscardedNotKept) {
    const std::int64_t before = peakMemory();
    // head writes 128 MiB to its output. If runTool collected that in memory, the peak would rise
    // far beyond the 32 MiB allowed below.
    Artifacts::runTool("/usr/bin/head", {"-c", std::to_string(128 << 20), "/dev/zero"});
    EXPECT_LT(peakMemory() - before, 32 << 20);
}

// One entry of a ustar archive, made by hand so that owner, mode and type can
// be anything without root.
std::string tarEntry(const std::string& name, char type, unsigned mode, unsigned uid, const std::string& content = "") {
    std::string header(512, '\0');
    // Numbers in the header are octal text, padded with zeros to one less than the width; the last
    // byte takes the terminating NUL. A mode of 0644 in a width of 8 becomes "0000644" and a NUL.
    auto field = [&](size_t at, size_t width, unsigned long value) {
        std::snprintf(header.data() + at, width, "%0*lo", int(width - 1), value);
    };
    // At most 99 of the 100 bytes are used, so the name is still ended by a NUL.
    name.copy(header.data(), 99);
    field(100, 8, mode);
    field(108, 8, uid);
    field(116, 8, uid);
    field(124, 12, content.size());
    field(136, 12, 0);
    // The checksum is taken over the header with its own field filled with blanks, so this must
    // come before the sum.
    header.replace(148, 8, 8, ' ');
    header[156] = type;
    // The length is given because the text contains a NUL, and the literal is split so that "\0"
    // and "00" are not read as a single octal escape.
    header.replace(257, 8,
                   std::string("ustar\0"
                               "00",
                               8));
    unsigned sum = 0;
    for (unsigned char c : header)
        sum += c;
    // Six digits and a NUL fill seven bytes; the eighth keeps the blank from above, as the format
    // expects.
    std::snprintf(header.data() + 148, 8, "%06o", sum);
    // Content is filled up to whole blocks of 512 bytes: 2 bytes get 510 more. The outer modulo
    // makes it 0 for empty content or a full block, where 512 would add a stray block.
    std::string padding((512 - content.size() % 512) % 512, '\0');
    return header + content + padding;
}

class UnpackTest : public ArtifactsTest {
protected:
    // Every unpack test starts with two source folders to archive and a destination holding only
    // "stale.txt".
    UnpackTest() {
        test::writeFile(temp / "src/game/recipe.json", "{}");
        test::writeFile(temp / "src/game/data/level.dat", "level");
        test::writeFile(temp / "src/other/readme.txt", "other");
        test::writeFile(temp / "Catalog/games/old/stale.txt", "stale");
    }
    fs::path destination() const { return temp / "Catalog/games/old"; }
    // Nothing but the destination itself is left in its folder.
    void expectNoTemporaryFolder() const { EXPECT_THAT(names(temp / "Catalog/games"), ElementsAre("old")); }
};

TEST_F(UnpackTest, AnArchiveReplacesTheDestinationCompletely) {
    for (const std::string format : {"zip", "tar", "tar.xz"}) {
        SCOPED_TRACE(format);
        const fs::path archive = temp / ("package." + format);
        // With -a bsdtar picks the format from the file name, so one command makes all three
        // archives, and extractAAR has to accept each of them.
        shell("bsdtar -c -a -f " + quoted(archive) + " -C " + quoted(temp / "src/game") + " recipe.json data");
        Artifacts::extractAAR(archive, destination());
        EXPECT_EQ(test::readFile(destination() / "recipe.json"), "{}");
        EXPECT_EQ(test::readFile(destination() / "data/level.dat"), "level");
        EXPECT_FALSE(fs::exists(destination() / "stale.txt"));
        expectNoTemporaryFolder();
        // The next format needs an old file again, or its check for complete replacement would
        // prove nothing.
        test::writeFile(destination() / "stale.txt", "stale");
    }
}

TEST_F(UnpackTest, ATarMemberAloneIsMovedIntoPlace) {
    const fs::path archive = temp / "dxmt.tar.xz";
    shell("tar -cJf " + quoted(archive) + " -C " + quoted(temp / "src") + " game other");
    // The member's contents become the destination itself, without a "game" level in between.
    Artifacts::extractTarXZ(archive, "game", destination());
    EXPECT_THAT(names(destination()), ElementsAre("data", "recipe.json"));
    expectNoTemporaryFolder();

    // An empty subpath takes the whole archive, and the result of the first call is replaced.
    Artifacts::extractTarXZ(archive, "", destination());
    EXPECT_THAT(names(destination()), ElementsAre("game", "other"));
}

TEST_F(UnpackTest, ATarMemberThatIsALinkIsRefused) {
    // "pkg" points at a folder outside the archive, "inner" at one inside it.
    fs::create_directories(temp / "outside");
    fs::create_symlink(temp / "outside", temp / "src/pkg");
    fs::create_symlink("game", temp / "src/inner");
    const fs::path archive = temp / "linked.tar.xz";
    shell("tar -cJf " + quoted(archive) + " -C " + quoted(temp / "src") + " game pkg inner");

    struct Case {
        std::string subpath, message;
    };
    // Each link is also named with a trailing slash because path lookup then follows it, and a
    // check on "pkg/" could see the folder behind the link. A link that stays inside the archive
    // is refused just the same.
    const std::vector<Case> cases{
        {"pkg", "„pkg“ in linked.tar.xz ist ein symbolischer Link"},
        {"pkg/", "„pkg/“ in linked.tar.xz ist ein symbolischer Link"},
        {"inner", "„inner“ in linked.tar.xz ist ein symbolischer Link"},
        {"inner/", "„inner/“ in linked.tar.xz ist ein symbolischer Link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subpath);
        EXPECT_THAT([&] { Artifacts::extractTarXZ(archive, c.subpath, destination()); },
                    ThrowsMessage<Error>(c.message));
        EXPECT_FALSE(fs::is_symlink(destination()));
        EXPECT_THAT(names(destination()), ElementsAre("stale.txt"));
        expectNoTemporaryFolder();
    }
    // Nothing was written or moved through the link.
    EXPECT_THAT(names(temp / "outside"), IsEmpty());
}

TEST_F(UnpackTest, AFailingToolLeavesTheDestinationAndNoTemporaryFolder) {
    const fs::path archive = temp / "package.tar.xz";
    shell("tar -cJf " + quoted(archive) + " -C " + quoted(temp / "src") + " game");
    const std::string bytes = test::readFile(archive);
    // Half of the archive still begins like a proper xz file, so the tool starts and fails on the
    // way.
    test::writeFile(temp / "truncated.tar.xz", bytes.substr(0, bytes.size() / 2));
    test::writeFile(temp / "garbage.aar", "this is no archive");

    struct Case {
        std::function<void()> unpack;
        std::string message;
    };
    // Failures of the tools are told apart by their exit status, which is 2 for tar and 1 for
    // bsdtar. The path "../game" gets its own message, so it is turned away as a path and not as a
    // member that tar could not find.
    const std::vector<Case> cases{
        {[&] { Artifacts::extractTarXZ(temp / "truncated.tar.xz", "game", destination()); }, "tar endete mit Status 2"},
        {[&] { Artifacts::extractTarXZ(archive, "missing", destination()); }, "tar endete mit Status 2"},
        {[&] { Artifacts::extractAAR(temp / "truncated.tar.xz", destination()); }, "bsdtar endete mit Status 1"},
        {[&] { Artifacts::extractAAR(temp / "garbage.aar", destination()); }, "bsdtar endete mit Status 1"},
        {[&] { Artifacts::extractTarXZ(archive, "../game", destination()); },
         "Ungültiger Pfad „../game“: erlaubt ist nur ein relativer Pfad ohne „..“"},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(c.unpack, ThrowsMessage<Error>(c.message));
        EXPECT_THAT(names(destination()), ElementsAre("stale.txt"));
        expectNoTemporaryFolder();
    }
}

// An archive's owners and set-id bits are not kept, whoever unpacks it; device
// files and FIFOs are refused, and nothing of them stays.
TEST_F(UnpackTest, OwnersSetIdBitsAndSpecialFilesDoNotComeThrough) {
    // Two zero blocks of 512 bytes mark the end of a tar archive.
    const std::string end(1024, '\0');
    const fs::path plain = temp / "plain.tar";
    // The entries carry set-user and set-group bits and foreign owners, on files (type '0') and on
    // a folder (type '5').
    test::writeFile(plain, tarEntry("recipe.json", '0', 06777, 1234, "{}") + tarEntry("bin/", '5', 07777, 1234) +
                               tarEntry("bin/wine", '0', 04755, 0, "#!") + end);
    // The option -k keeps plain.tar, which the bsdtar round unpacks while the tar round takes the
    // .xz.
    shell("xz -k " + quoted(plain));
    for (const bool gnu : {false, true}) {
        SCOPED_TRACE(gnu ? "tar" : "bsdtar");
        if (gnu)
            Artifacts::extractTarXZ(temp / "plain.tar.xz", "", destination());
        else
            Artifacts::extractAAR(plain, destination());
        for (const char* name : {"recipe.json", "bin", "bin/wine"}) {
            struct stat info {};
            ASSERT_EQ(::lstat((destination() / name).c_str(), &info), 0) << name;
            // Run as root, this shows that owner 1234 from the archive was not applied; other
            // users could not give files away in the first place.
            EXPECT_EQ(info.st_uid, ::geteuid()) << name;
            EXPECT_EQ(info.st_mode & (S_ISUID | S_ISGID), 0u) << name;
        }
        EXPECT_EQ(test::readFile(destination() / "recipe.json"), "{}");
    }

    // Brings the destination back to a single stale file, the state that the failing cases below
    // must leave untouched.
    test::writeFile(destination() / "stale.txt", "stale");
    fs::remove(destination() / "recipe.json");
    fs::remove_all(destination() / "bin");
    struct Case {
        std::string entry;
        bool exact;  // a device may already fail in the tool where the system allows none
    } cases[] = {
        {tarEntry("pipe", '6', 0666, 0), true},
        {tarEntry("data/pipe", '6', 0600, 1234), true},
        {tarEntry("disk", '4', 0666, 0), false},
        {tarEntry("tty", '3', 0666, 0), false},
    };
    for (const Case& c : cases) {
        const fs::path archive = temp / "special.tar";
        test::writeFile(archive, tarEntry("recipe.json", '0', 0644, 0, "{}") + c.entry + end);
        // xz refuses to overwrite an existing file, so the archive of the previous case has to go
        // first.
        fs::remove(temp / "special.tar.xz");
        shell("xz -k " + quoted(archive));
        // The entry begins with its name, which the first NUL ends; the error message must contain
        // it.
        const std::string name = c.entry.substr(0, c.entry.find('\0'));
        for (const bool gnu : {false, true}) {
            SCOPED_TRACE(name + (gnu ? " tar" : " bsdtar"));
            auto unpack = [&] {
                if (gnu)
                    Artifacts::extractTarXZ(temp / "special.tar.xz", "", destination());
                else
                    Artifacts::extractAAR(archive, destination());
            };
            // Any user can create a FIFO, so its message is certain. Creating a device needs
            // privileges, so without root the tool may fail first and only the error type is
            // checked.
            if (c.exact || ::geteuid() == 0)
                EXPECT_THAT(unpack,
                            ThrowsMessage<Error>("„" + name + "“ in " + (gnu ? "special.tar.xz" : "special.tar") +
                                                 " ist eine Gerätedatei oder FIFO"));
            else
                EXPECT_THROW(unpack(), Error);
            EXPECT_THAT(names(destination()), ElementsAre("stale.txt"));
            expectNoTemporaryFolder();
        }
    }
}

TEST_F(UnpackTest, EntriesThatWouldLeaveTheirFolderAreRefused) {
    // "../escape.txt" climbs out of the unpack folder; the absolute name is
    // taken inside it with its leading "/" removed.
    test::writeFile(temp / "src/escape.txt", "escaped");
    const fs::path evil = temp / "evil.tar.xz";
    // bsdtar runs inside src/game, so "../escape.txt" names the file made above and is stored that
    // way. The option -P keeps the leading "/" of the absolute name, which bsdtar would otherwise
    // strip while archiving.
    shell("cd " + quoted(temp / "src/game") + " && bsdtar -c -J -P -f " + quoted(evil) + " recipe.json ../escape.txt " +
          quoted(temp / "src/escape.txt") + " && bsdtar -c -J -P -f " + quoted(temp / "absolute.tar.xz") +
          " recipe.json " + quoted(temp / "src/escape.txt"));
    // With the source gone, finding this file again later means that an entry was unpacked to its
    // original place.
    fs::remove(temp / "src/escape.txt");

    EXPECT_THAT([&] { Artifacts::extractAAR(evil, destination()); },
                ThrowsMessage<Error>("bsdtar endete mit Status 1"));
    EXPECT_THAT([&] { Artifacts::extractTarXZ(evil, "", destination()); },
                ThrowsMessage<Error>("tar endete mit Status 2"));
    EXPECT_THAT(names(destination()), ElementsAre("stale.txt"));
    expectNoTemporaryFolder();
    // One level up from an unpack folder beside the destination is Catalog/games, so the climbing
    // entry would land here.
    EXPECT_FALSE(fs::exists(temp / "Catalog/games/escape.txt"));
    EXPECT_FALSE(fs::exists(temp / "src/escape.txt"));

    for (const bool gnu : {false, true}) {
        SCOPED_TRACE(gnu ? "tar" : "bsdtar");
        if (gnu) {
            Artifacts::extractTarXZ(temp / "absolute.tar.xz", "", destination());
        } else {
            Artifacts::extractAAR(temp / "absolute.tar.xz", destination());
        }
        // relative_path() drops the leading "/", so /tmp/x/src/escape.txt is expected at
        // tmp/x/src/escape.txt below the destination. Joining the absolute path directly would
        // discard the destination.
        EXPECT_EQ(test::readFile(destination() / fs::path(temp / "src/escape.txt").relative_path()), "escaped");
        EXPECT_FALSE(fs::exists(temp / "src/escape.txt"));
    }
}

}  // namespace
}  // namespace klt
