// Battle.net's Windows paths: a mapped path lies in drive C: of the prefix or
// in the registered library, symbolic links resolved, and never elsewhere.
#include "Fuzz/FuzzInput.h"
#include "KLTFoundation/DataRoot.h"
#include "RuntimeKit/Stores/BattleNet.h"
#include "RuntimeKit/Stores/GameLibraries.h"

#include <unistd.h>
#include <filesystem>

using namespace klt;
namespace fs = std::filesystem;

namespace {

// A data root with one game whose prefix has a few folders, links out of
// drive C: and a library on drive D:.
struct Fixture {
    fs::path root;
    GameLayout layout{""};
    fs::path driveC, library;

    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "klt-fuzz-XXXXXX").string();
        root = fs::canonical(::mkdtemp(pattern.data()));
        layout = DataRoot(root).game("g");
        driveC = layout.driveC();
        library = root / "drive/Kaltris";
        fs::create_directories(driveC / "Games/Diablo IV");
        fs::create_directories(driveC / "Program Files (x86)/Battle.net");
        fs::create_directories(library / "Battle.net/Game");
        fs::create_directories(layout.prefix() / "dosdevices");
        fs::create_directory_symlink(library, layout.prefix() / "dosdevices/d:");
        fs::create_directory_symlink("/", driveC / "Games/root");
        fs::create_directory_symlink(root, driveC / "Games/up");
        fs::create_directory_symlink(library / "Battle.net", driveC / "Games/moved");
        fs::create_directory_symlink(root, library / "escape");
        GameLibraries::save({ExternalLibrary{.id = "ext-0000abcd",
                                             .name = "Spiele",
                                             .path = library.string(),
                                             .volumeUUID = std::nullopt,
                                             .drive = "d"}},
                            DataRoot(root));
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

bool within(const fs::path& path, const fs::path& folder) {
    auto [end, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Fixture fixture;
    std::string_view windows(reinterpret_cast<const char*>(data), size);
    std::optional<fs::path> mapped = BattleNetAdapter::unixPath(windows, fixture.layout);
    // A path the system cannot resolve (a name over 255 bytes, say) opens no file either.
    std::error_code unresolvable;
    fs::path resolved = mapped ? fs::weakly_canonical(*mapped, unresolvable) : fs::path();
    if (mapped && !unresolvable)
        fuzz::require(within(resolved, fixture.driveC) || within(resolved, fixture.library),
                      "mapped path stays in drive C: or the library");
    return 0;
}
