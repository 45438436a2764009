// Protocol-buffer bytes: the wire-format reader down a few levels, and
// Battle.net's product.db, whose install paths map into the game's prefix.
#include "Fuzz/FuzzInput.h"
#include "KLTFoundation/DataRoot.h"
#include "RuntimeKit/Stores/BattleNet.h"
#include "RuntimeKit/Stores/Protobuf.h"

#include <unistd.h>
#include <algorithm>
#include <filesystem>

using namespace klt;
namespace fs = std::filesystem;

namespace {

// The read values are dropped, because the calls matter just for not crashing. The depth limit
// bounds the recursion: starting at 0, messages are opened at depths 0 to 5, so fields are read
// down to depth 6.
void walk(const std::vector<Protobuf::Field>& fields, int depth) {
    for (const Protobuf::Field& field : fields) {
        field.string();
        field.doubleValue();
        if (depth < 6)
            if (auto inner = field.message())
                walk(*inner, depth + 1);
    }
}

// A game whose drive C: holds the usual folders and a link to the root.
struct Fixture {
    fs::path root;
    GameLayout layout{""};

    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "klt-fuzz-XXXXXX").string();
        // mkdtemp writes the final name into the pattern itself. The canonical form is needed
        // because the temporary folder may lie behind a link, and resolved paths would then not
        // begin with root.
        root = fs::canonical(::mkdtemp(pattern.data()));
        layout = DataRoot(root).game("g");
        fs::create_directories(layout.driveC() / "Program Files (x86)/Diablo IV");
        fs::create_directory_symlink("/", layout.driveC() / "Program Files (x86)/root");
    }
    ~Fixture() {
        std::error_code ignored;
        // remove_all deletes links without following them, so the link to "/" costs nothing
        // outside the fixture.
        fs::remove_all(root, ignored);
    }
};

// Compares whole path components: /a/drive_c2 is not within /a/drive_c, though its text begins the
// same.
bool within(const fs::path& path, const fs::path& folder) {
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Fixture fixture;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto fields = Protobuf::fields(bytes))
        walk(*fields, 0);
    for (const ProductDB::Product& product : ProductDB::products(bytes)) {
        product.matches("fenris");
        // Missing progress is allowed. NaN fails both comparisons and so counts as a violation.
        fuzz::require(!product.progress || (*product.progress >= 0 && *product.progress <= 1), "progress in 0…1");
        if (!product.installPath)
            continue;
        std::optional<fs::path> folder = BattleNetAdapter::unixPath(*product.installPath, fixture.layout);
        std::error_code unresolvable;
        // weakly_canonical resolves links in the part that exists and accepts a missing rest, so
        // an install path need not exist to be checked.
        fs::path resolved = folder ? fs::weakly_canonical(*folder, unresolvable) : fs::path();
        if (folder && !unresolvable)
            fuzz::require(within(resolved, fixture.layout.driveC()), "an install path lies in the prefix");
    }
    return 0;
}
