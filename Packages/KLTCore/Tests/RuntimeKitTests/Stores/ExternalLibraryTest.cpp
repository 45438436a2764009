/*
 * Exercises registering a folder on an external drive as a game library, then reading, linking and
 * removing it. What a drive reports comes in through a set of callbacks, so most tests answer for
 * the drive themselves while the folders and files below it are real. A successful add makes the
 * library's folders and marker and enters it in libraries.json under the data root, which load,
 * save and remove share. The tests near the end mount real file systems and skip themselves where
 * that is not possible.
 */
#include "RuntimeKit/Stores/GameLibraries.h"

#include "KLTFoundation/JSONCoding.h"
#include "Platform/Files.h"
#include "Support/Drives.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace klt {
namespace {

namespace fs = std::filesystem;

using ::testing::ThrowsMessage;

// A drive as the seam reports it.
Volumes fakeDrive(std::optional<std::string> type, std::optional<std::string> uuid, bool onHomeDevice,
                  std::optional<std::string> name = "T7") {
    // The callbacks are matched by position: file system type, UUID, volume name, and whether the
    // path lies on the home device. Each ignores its path and returns the captured answer, so the
    // same drive is reported for any folder.
    return Volumes{
        [type](const fs::path&) { return type; },
        [uuid](const fs::path&) { return uuid; },
        [name](const fs::path&) { return name; },
        [onHomeDevice](const fs::path&) { return onHomeDevice; },
    };
}

// Each refused case has one thing wrong: a missing folder, an unknown or unsuitable file system,
// or a folder on the internal drive. The exact message shows which check answered.
TEST(ExternalLibraryTest, AddChecksTheFolderInOrder) {
    test::TempFolder folder;
    DataRoot root(folder / "data");
    fs::path drive = folder / "drive";
    fs::create_directories(drive);
    struct Case {
        Volumes volumes;
        fs::path chosen;
        std::string message;
    };
    const std::string path = drive.string();
    // An unreadable file system type is refused like a wrong one and printed as "?".
    const Case cases[] = {
        {fakeDrive("ext4", "ABCDEF12-3", false), folder / "missing", (folder / "missing").string() + " gibt es nicht"},
        {fakeDrive(std::nullopt, "X", false), drive,
         "„" + path +
             "“ ist als ? formatiert. Für Spiele unter Wine bitte als ext4, Btrfs oder XFS formatieren "
             "(Laufwerksverwaltung)."},
        {fakeDrive("vfat", "X", false), drive,
         "„" + path +
             "“ ist als vfat formatiert. Für Spiele unter Wine bitte als ext4, Btrfs oder XFS formatieren "
             "(Laufwerksverwaltung)."},
        {fakeDrive("ext4", "X", true), drive,
         "„" + path + "“ liegt auf dem internen Laufwerk. Bitte einen Ordner auf der externen SSD wählen."},
    };
    for (const Case& c : cases) {
        EXPECT_THAT([&] { GameLibraries::add(c.chosen, root, false, c.volumes); }, ThrowsMessage<Error>(c.message));
        // A refused add must not leave a list behind. The cases share one data root, so an entry
        // from one would also disturb the next.
        EXPECT_FALSE(fs::exists(root.url() / "libraries.json"));
    }
    // Internal folders pass when allowed.
    EXPECT_NO_THROW(GameLibraries::add(drive, root, true, fakeDrive("btrfs", std::nullopt, true)));
}

TEST(ExternalLibraryTest, AddRegistersTheKaltrisFolderOnce) {
    test::TempFolder folder;
    DataRoot root(folder / "data");
    fs::create_directories(folder / "drive");
    Volumes drive = fakeDrive("ext4", "ABCDEF12-3456", false);

    ExternalLibrary library = GameLibraries::add(folder / "drive", root, false, drive);
    // The id is "ext-" plus the first eight characters of the UUID in lower case, so
    // "ABCDEF12-3456" gives "ext-abcdef12". The stored UUID below keeps its spelling.
    EXPECT_EQ(library.id, "ext-abcdef12");
    EXPECT_EQ(library.name, "T7");
    // The library lives in a "Kaltris" folder below the chosen one, not in the chosen folder
    // itself.
    EXPECT_EQ(library.path, (folder / "drive/Kaltris").string());
    EXPECT_EQ(library.volumeUUID, "ABCDEF12-3456");
    EXPECT_TRUE(fs::is_directory(folder / "drive/Kaltris/SteamLibrary/steamapps"));
    std::string marker = test::readFile(folder / "drive/Kaltris/SteamLibrary/libraryfolder.vdf");
    // Only the text around the content id is compared, as the id's value is not fixed here.
    EXPECT_TRUE(marker.starts_with("\"libraryfolder\"\n{\n\t\"contentid\"\t\t\""));
    EXPECT_TRUE(marker.ends_with("\"\n\t\"label\"\t\t\"\"\n}\n"));

    std::string list = test::readFile(root.url() / "libraries.json");
    // Choosing the "Kaltris" folder itself means the same library: no second "Kaltris" is nested
    // in it, and the list stays the same byte for byte.
    EXPECT_EQ(GameLibraries::add(folder / "drive/Kaltris", root, false, drive), library);
    EXPECT_EQ(test::readFile(root.url() / "libraries.json"), list);
    // A different folder is refused while a library is registered, even though the fake drive
    // reports the same UUID for it.
    fs::create_directories(folder / "other");
    EXPECT_THAT([&] { GameLibraries::add(folder / "other", root, false, drive); },
                ThrowsMessage<Error>("Es gibt schon einen externen Speicherort („T7“). Bitte erst entfernen."));
    EXPECT_EQ(GameLibraries::load(root), std::vector<ExternalLibrary>{library});
}

TEST(ExternalLibraryTest, ARelativeFolderIsRegisteredWithItsAbsolutePath) {
    test::TempFolder folder;
    fs::create_directories(folder / "drive");
    fs::path previous = fs::current_path();
    // The working directory belongs to the whole process, so it is put back before the results are
    // checked.
    fs::current_path(folder.path());
    ExternalLibrary library =
        GameLibraries::add("drive", DataRoot(folder / "data"), false, fakeDrive("ext4", std::nullopt, false));
    fs::current_path(previous);
    EXPECT_EQ(library.path, (folder / "drive/Kaltris").string());
    // The saved path is compared as well, since a relative one would point elsewhere once the
    // working directory has changed back.
    EXPECT_EQ(GameLibraries::load(DataRoot(folder / "data")).at(0).path, library.path);
}

// The drive refuses the write (a file size limit stands in for a full disk):
// the failure reaches the caller, and neither a marker nor the library is left.
TEST(ExternalLibraryTest, AMarkerThatCannotBeWrittenFailsTheAdd) {
    test::TempFolder folder;
    DataRoot root(folder / "data");
    fs::create_directories(folder / "drive");
    fs::path steamLibrary = folder / "drive/Kaltris/SteamLibrary";
    const std::string message =
        "Schreiben von " + (steamLibrary / "libraryfolder.vdf").string() + " fehlgeschlagen: " + errnoText(EFBIG);
    {
        // The marker's first line with its newline already takes 16 bytes, so the next byte
        // exceeds the limit and the write fails with EFBIG. The block ends the limit before the
        // checks below.
        test::FileSizeLimit limit(16);
        EXPECT_THAT([&] { GameLibraries::add(folder / "drive", root, false, fakeDrive("ext4", "U", false)); },
                    ThrowsMessage<Error>(message));
    }
    // The folders made before the marker stay, but the exact listing rules out a cut-off marker or
    // a leftover temporary file.
    EXPECT_EQ(test::names(steamLibrary), std::vector<std::string>{"steamapps"});
    EXPECT_FALSE(fs::exists(root.url() / "libraries.json"));
}

TEST(ExternalLibraryTest, DriveWithoutUuidGetsARandomIdAndIsAvailableWhileItsFolderExists) {
    test::TempFolder folder;
    DataRoot root(folder / "data");
    fs::create_directories(folder / "Kaltris");
    ExternalLibrary library =
        GameLibraries::add(folder / "Kaltris", root, false, fakeDrive("xfs", std::nullopt, false, std::nullopt));
    // The chosen folder is already called "Kaltris", so it is used as it is.
    EXPECT_EQ(library.path, (folder / "Kaltris").string());
    EXPECT_EQ(library.name, "Kaltris");
    // Twelve characters is the length an id made from a UUID has too, as in "ext-abcdef12".
    EXPECT_EQ(library.id.size(), 12u);
    EXPECT_EQ(library.volumeUUID, std::nullopt);
    // A missing UUID leaves its key out of the JSON instead of writing null.
    EXPECT_EQ(test::readFile(root.url() / "libraries.json").find("volumeUUID"), std::string::npos);
    // With no UUID stored there is nothing to compare, so a drive reporting "OTHER" is still
    // accepted as long as the folder exists.
    EXPECT_TRUE(library.isAvailable(fakeDrive("xfs", "OTHER", false)));
}

// A library with a stored UUID needs both its folder and a drive reporting the same UUID; either
// one alone is not enough.
TEST(ExternalLibraryTest, AvailabilityFollowsTheVolumeUuid) {
    test::TempFolder folder;
    ExternalLibrary library{"ext-1", "T7", folder.path().string(), "UUID-1", "d"};
    EXPECT_TRUE(library.isAvailable(fakeDrive("ext4", "UUID-1", false)));
    EXPECT_FALSE(library.isAvailable(fakeDrive("ext4", "UUID-2", false)));
    // A drive whose UUID cannot be read does not count as a match.
    EXPECT_FALSE(library.isAvailable(fakeDrive("ext4", std::nullopt, false)));
    // The folder exists and has free space, but it belongs to another drive, so no number is
    // given.
    EXPECT_EQ(library.freeBytes(fakeDrive("ext4", "UUID-2", false)), std::nullopt);
    EXPECT_GT(library.freeBytes(fakeDrive("ext4", "UUID-1", false)).value_or(0), 0);
    library.path = (folder / "gone").string();
    EXPECT_FALSE(library.isAvailable(fakeDrive("ext4", "UUID-1", false)));
}

TEST(ExternalLibraryTest, DecodingRequiresFieldsAndOneDriveLetter) {
    // The unknown key "x" is ignored, and the missing volumeUUID becomes an empty optional.
    EXPECT_EQ(JSONCoding::decode<ExternalLibrary>(R"({"id":"e","name":"n","path":"/p","drive":"d","x":1})"),
              (ExternalLibrary{"e", "n", "/p", std::nullopt, "d"}));
    // One text lacks the drive, one has "d:" with a character too many, and one has a single
    // character that is no letter.
    for (const char* text :
         {R"({"id":"e","name":"n","path":"/p"})", R"({"id":"e","name":"n","path":"/p","drive":"d:"})",
          R"({"id":"e","name":"n","path":"/p","drive":"/"})"})
        EXPECT_THROW(JSONCoding::decode<ExternalLibrary>(text), DecodingError) << text;
}

TEST(ExternalLibraryTest, StorageJsonRemembersTheLibrary) {
    test::TempFolder folder;
    GameLayout layout(folder / "Games/g");
    GameLibraries::remember("ext-1", layout);
    EXPECT_FALSE(fs::exists(layout.root()));  // never creates a container

    fs::create_directories(layout.root());
    GameLibraries::remember("ext-1", layout);
    EXPECT_EQ(test::readFile(layout.root() / "storage.json"), R"({"library":"ext-1"})");
    EXPECT_EQ(GameLibraries::rememberedLibrary(layout), "ext-1");
    // Remembering no library deletes the file instead of writing an empty entry.
    GameLibraries::remember(std::nullopt, layout);
    EXPECT_FALSE(fs::exists(layout.root() / "storage.json"));

    // A value of the wrong type reads as nothing remembered; it does not throw.
    test::writeFile(layout.root() / "storage.json", R"({"library": 5})");
    EXPECT_EQ(GameLibraries::rememberedLibrary(layout), std::nullopt);
}

// Four games cover what can stand at "d:": no dosdevices folder, a link leading elsewhere, a real
// folder, and a link that linkDrives did not make.
TEST(ExternalLibraryTest, DriveLinksAndTheirRemoval) {
    test::TempFolder folder;
    DataRoot root(folder / "data");
    ExternalLibrary library{"ext-1", "T7", (folder / "drive/Kaltris").string(), std::nullopt, "d"};
    GameLibraries::save({library}, root);

    GameLayout fresh = root.game("fresh");
    // The prefix has no dosdevices folder yet, and linking must not create one.
    GameLibraries::linkDrives(fresh, {library});
    EXPECT_FALSE(Files::existsOrIsLink(fresh.prefix() / "dosdevices/d:"));

    GameLayout stale = root.game("stale");
    fs::create_directories(stale.prefix() / "dosdevices");
    fs::create_symlink("/elsewhere", stale.prefix() / "dosdevices/d:");
    // An existing link is replaced, whatever it pointed to.
    GameLibraries::linkDrives(stale, {library});
    EXPECT_EQ(fs::read_symlink(stale.prefix() / "dosdevices/d:"), library.path);

    GameLayout real = root.game("real");
    fs::create_directories(real.prefix() / "dosdevices/d:");
    // A real folder at "d:" may hold files, so it is neither replaced here nor deleted by the
    // removal below.
    GameLibraries::linkDrives(real, {library});
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(real.prefix() / "dosdevices/d:")));

    GameLayout other = root.game("other");
    fs::create_directories(other.prefix() / "dosdevices");
    // The trailing slash makes this link's text differ from the library's path, and the link
    // survives the removal below.
    fs::create_symlink(library.path + "/", other.prefix() / "dosdevices/d:");

    GameLibraries::remove("unknown", root);
    EXPECT_EQ(GameLibraries::load(root).size(), 1u);
    GameLibraries::remove("ext-1", root);
    EXPECT_TRUE(GameLibraries::load(root).empty());
    // The library's folder is never created here, so the links dangle. A plain exists check
    // follows links and would report them missing either way.
    EXPECT_FALSE(Files::existsOrIsLink(stale.prefix() / "dosdevices/d:"));
    EXPECT_TRUE(Files::existsOrIsLink(other.prefix() / "dosdevices/d:"));
    EXPECT_TRUE(fs::is_directory(real.prefix() / "dosdevices/d:"));
}

TEST(ExternalLibraryTest, RegistryEntriesAndTheLibraryBehindALink) {
    test::TempFolder folder;
    ExternalLibrary library{"ext-1", "T7", (folder / "lib").string(), std::nullopt, "d"};
    auto entries = GameLibraries::registryEntries({library});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].key, "HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives");
    EXPECT_EQ(entries[0].name, "d:");
    EXPECT_EQ(entries[0].type, "sz");
    EXPECT_EQ(entries[0].value, JSONValue::string("hd"));

    // Nothing exists at the target of these links, so the library has to be found from the link's
    // text.
    fs::create_symlink(library.path + "/Battle.net/Diablo IV", folder / "inside");
    // "lib-other" begins with the same characters as "lib". Comparing plain string prefixes would
    // take it for a folder inside the library.
    fs::create_symlink(library.path + "-other/Diablo IV", folder / "lookalike");
    fs::create_directories(folder / "real");
    EXPECT_EQ(GameLibraries::libraryBehindLink(folder / "inside", {library}), library);
    EXPECT_EQ(GameLibraries::libraryBehindLink(folder / "lookalike", {library}), std::nullopt);
    EXPECT_EQ(GameLibraries::libraryBehindLink(folder / "real", {library}), std::nullopt);
}

// Real drives: the library remembers its drive's UUID, and another drive
// mounted at the same folder, with the same folders on it, is not the library.
TEST(ExternalLibraryTest, AnotherDriveAtTheSameFolderIsNotTheLibrary) {
    test::TempFolder folder;
    fs::path mountPoint = folder / "drive";
    // Declared outside the block so that it outlives the first drive, which is unmounted where the
    // block ends.
    ExternalLibrary library;
    {
        test::LoopDrive drive(folder / "first.img", mountPoint, "5d2e8f10-aa31-4c07-9b6e-1f0c3d4b5a69", "T7");
        if (!drive.mounted())
            GTEST_SKIP() << "mounting an ext4 image needs root and loop devices";
        // Without the last argument, add asks the real system about the drive.
        library = GameLibraries::add(mountPoint, DataRoot(folder / "data"), false);
        EXPECT_EQ(library.volumeUUID, "5d2e8f10-aa31-4c07-9b6e-1f0c3d4b5a69");
        EXPECT_EQ(library.id, "ext-5d2e8f10");
        EXPECT_EQ(library.name, "T7");
        EXPECT_TRUE(library.isAvailable());
    }
    EXPECT_FALSE(library.isAvailable());

    // The name is "T7" again, so only the UUID tells the two drives apart.
    test::LoopDrive other(folder / "second.img", mountPoint, "9a7b6c5d-4e3f-4a1b-8c2d-0e1f2a3b4c5d", "T7");
    ASSERT_TRUE(other.mounted());
    // With the library's folders present on the second drive, a missing folder cannot be the
    // reason for the refusal.
    fs::create_directories(library.steamApps());
    EXPECT_FALSE(library.isAvailable());
    EXPECT_EQ(library.freeBytes(), std::nullopt);
}

// A real file system without the properties Wine needs, when the test may mount one.
TEST(ExternalLibraryTest, RealTmpfsIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    test::TempFolder folder;
    fs::path mountPoint = folder / "drive";
    fs::create_directories(mountPoint);
    if (std::system(("mount -t tmpfs -o size=1m tmpfs '" + mountPoint.string() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    // Internal folders are allowed here, which leaves the file system type as the reason for the
    // refusal.
    EXPECT_THAT([&] { GameLibraries::add(mountPoint, DataRoot(folder / "data"), true); },
                ThrowsMessage<Error>("„" + mountPoint.string() +
                                     "“ ist als tmpfs formatiert. Für Spiele unter Wine bitte als ext4, Btrfs oder XFS "
                                     "formatieren (Laufwerksverwaltung)."));
    // A mount point cannot be deleted while it is in use, so the drive goes before the temporary
    // folder does.
    std::system(("umount '" + mountPoint.string() + "'").c_str());
}

}  // namespace
}  // namespace klt
