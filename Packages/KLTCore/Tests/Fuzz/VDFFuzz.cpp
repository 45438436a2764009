// Steam's VDF texts: the reader, app manifests, the library-folder list and
// stub manifests. Input: VDF text NUL app id NUL name NUL install folder.
#include "Fuzz/FuzzInput.h"
#include "RuntimeKit/Stores/Steam.h"
#include "RuntimeKit/Stores/SteamLibraryFolders.h"

using namespace klt;

namespace {

// Lists each top node's key followed by those of its direct children, in order, so an added, lost
// or moved key at these two levels changes the result. Deeper keys are not collected.
std::vector<std::string> keysOf(const std::string& manifest) {
    std::vector<SteamLibraryFolders::Node> nodes = SteamLibraryFolders::parse(manifest);
    std::vector<std::string> keys;
    for (const auto& node : nodes) {
        keys.push_back(node.key);
        for (const auto& child : node.children)
            keys.push_back(child.key);
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto input = fuzz::pieces(data, size, 4);
    std::string_view text = input[0];
    // The results of these readers are dropped. They run outside the try block, so an exception
    // from one of them ends the run as a crash.
    SteamLibraryFolders::parse(text);
    SteamLibraryFolders::value("path", text);
    SteamLibraryFolders::apps(text);
    SteamLibraryFolders::quoteSeparated(text);
    SteamAdapter::manifestValue("installdir", text);
    SteamAdapter::stateFlags(text);
    try {
        // registerFolder gives the new text when it adds the folder and nothing otherwise, so a
        // second call on its own result must give nothing.
        if (auto registered = SteamLibraryFolders::registerFolder("D:\\SteamLibrary", "1234567890123456", text))
            fuzz::require(!SteamLibraryFolders::registerFolder("D:\\SteamLibrary", "1234567890123456", *registered),
                          "a registered folder is registered once");
    } catch (const SteamLibraryFolders::FormatError&) {
    }
    // The reference keys come from plain values and are computed once. A quote or line break in a
    // fuzzed name could otherwise end its value and start a new key.
    static const std::vector<std::string> stubKeys = keysOf(SteamLibraryFolders::stubManifest("1", "n", "f"));
    fuzz::require(keysOf(SteamLibraryFolders::stubManifest(input[1], input[2], input[3])) == stubKeys,
                  "values cannot add keys to a stub manifest");
    return 0;
}
