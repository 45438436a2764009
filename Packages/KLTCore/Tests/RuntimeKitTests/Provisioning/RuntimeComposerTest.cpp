/*
 * Exercises the building of a per-game runtime folder from an engine plus an ordered list of
 * components, using throwaway trees on disk. The fixture writes the engine and two components,
 * compose() builds the runtime below the game's layout, and the tests then read the result back as
 * files, links and a decoded stamp. The stamp decides whether a later compose reuses the folder or
 * rebuilds it, so many tests compose twice and plant a marker file in between: a surviving marker
 * means reuse, a missing one means rebuild. The last test runs a composed copy of a real Wine.
 */
#include "RuntimeKit/Provisioning/RuntimeComposer.h"

#include "KLTFoundation/Hashing.h"
#include "KLTFoundation/JSONCoding.h"
#include "KLTFoundation/ProcessRunner.h"
#include "RecipeEngine/Variables.h"
#include "Support/TempFolder.h"
#include "Support/WineHarness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace klt {
namespace {

using test::makeExecutable;
using test::readFile;
using test::writeFile;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using Env = std::map<std::string, std::string>;

// Uses lstat, so for a link it reports the link's own inode and not its target's. If the call
// fails, the expectation is recorded and the zero-initialised struct yields 0.
ino_t inode(const fs::path& path) {
    struct stat attributes {};
    EXPECT_EQ(::lstat(path.c_str(), &attributes), 0) << path;
    return attributes.st_ino;
}

// An engine with an executable, a relative and an absolute link, and two
// components: alpha merges a folder into lib/wine and adds a tool, beta
// replaces alpha's d3d11.dll and lays a relative link.
class RuntimeComposerTest : public ::testing::Test {
public:
    // Each file's content names its origin, so a test can tell from the text alone which layer won
    // at a path.
    RuntimeComposerTest() : layout(temp / "Games/demo") {
        fs::path root = temp / "Engines/wine@10.0";
        writeFile(root / "engine.json", R"({"id":"wine","version":"10.0"})");
        makeExecutable(writeFile(root / "bin/wine", "#!/bin/sh\n"));
        writeFile(root / "bin/wineserver", "server");
        writeFile(root / "lib/wine/d3d11.dll", "engine d3d11");
        writeFile(root / "lib/wine/dxgi.dll", "engine dxgi");
        writeFile(root / "lib/libwine.so.1", "libwine");
        fs::create_symlink("libwine.so.1", root / "lib/libwine.so");
        // The absolute link points into the temp folder, which lets a test check that nothing was
        // written through it without touching a real system folder.
        fs::create_directories(temp / "system/share");
        fs::create_symlink(temp / "system/share", root / "share");
        engine = EngineInstall{"wine@10.0", root};

        fs::path alphaRoot = temp / "Components/alpha@1.2";
        writeFile(alphaRoot / "x64/d3d11.dll", "alpha d3d11");
        writeFile(alphaRoot / "x64/.hidden", "alpha hidden");
        writeFile(alphaRoot / "tool", "alpha tool");
        // Both variables of alpha need expansion: one refers to the component's own folder, the
        // other to the runtime. SHARED is also set by beta, which makes the order of components
        // visible.
        alpha = InstalledComponent{{"alpha",
                                    "1.2",
                                    std::nullopt,
                                    {{"x64", "lib/wine"}, {"tool", "bin/alpha-tool"}},
                                    Env{{"ALPHA", "${component}/x64"}, {"SHARED", "${runtime}/lib/wine"}}},
                                   alphaRoot};

        fs::path betaRoot = temp / "Components/beta@3";
        writeFile(betaRoot / "d3d11.dll", "beta d3d11");
        writeFile(betaRoot / "libfoo.so.2", "foo");
        fs::create_symlink("libfoo.so.2", betaRoot / "libfoo.so");
        beta = InstalledComponent{{"beta",
                                   "3",
                                   std::nullopt,
                                   {{"d3d11.dll", "lib/wine/d3d11.dll"}, {"libfoo.so", "lib/libfoo.so"}},
                                   Env{{"SHARED", "beta"}}},
                                  betaRoot};
    }

    // Passes the fixture's current engine, so a test that edits engine or its files first sees the
    // edit on the next call.
    EngineInstall compose(const std::vector<InstalledComponent>& components) {
        return RuntimeComposer::compose(layout, engine, components);
    }

    // The members are public because the table in RebuildsWhenTheStampDiffers reaches them through
    // a RuntimeComposerTest reference. TEST_F bodies belong to a derived class, and C++ denies
    // such a class protected access through a reference to its base.
    test::TempFolder temp;
    GameLayout layout;
    EngineInstall engine;
    InstalledComponent alpha;
    InstalledComponent beta;
};

TEST_F(RuntimeComposerTest, ComposesEngineClonePlusOverlaysInOrder) {
    EngineInstall runtime = compose({alpha, beta});

    fs::path root = layout.root() / "runtime/wine-10.0+alpha-1.2+beta-3";
    EXPECT_EQ(runtime, (EngineInstall{"wine@10.0", root}));
    // Copying contents alone would lose the execute bit, and the runtime's wine could not be
    // started.
    EXPECT_NE(fs::status(root / "bin/wine").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(readFile(root / "bin/wineserver"), "server");
    // Engine links stay links with their own destination text.
    ASSERT_TRUE(fs::is_symlink(root / "lib/libwine.so"));
    EXPECT_EQ(fs::read_symlink(root / "lib/libwine.so"), "libwine.so.1");
    ASSERT_TRUE(fs::is_symlink(root / "share"));
    // The link out of the engine must be recreated as a link; following it would copy the system
    // folder into the runtime.
    EXPECT_EQ(fs::read_symlink(root / "share"), temp / "system/share");
    // A folder rule merges at its top level; a later component wins.
    EXPECT_EQ(readFile(root / "lib/wine/d3d11.dll"), "beta d3d11");
    // No overlay names dxgi.dll, so the engine's copy must survive the merge of alpha's x64 folder
    // into lib/wine.
    EXPECT_EQ(readFile(root / "lib/wine/dxgi.dll"), "engine dxgi");
    EXPECT_EQ(readFile(root / "lib/wine/.hidden"), "alpha hidden");
    EXPECT_EQ(readFile(root / "bin/alpha-tool"), "alpha tool");
    ASSERT_TRUE(fs::is_symlink(root / "lib/libfoo.so"));
    EXPECT_EQ(fs::read_symlink(root / "lib/libfoo.so"), "libfoo.so.2");
    // The engine itself is untouched.
    EXPECT_EQ(readFile(engine.root / "lib/wine/d3d11.dll"), "engine d3d11");

    // The stamp lists components as id@version in overlay order, and its fingerprint is the
    // SHA-256 of the engine's engine.json as long as that file exists.
    auto stamp = JSONCoding::decode<RuntimeComposer::Stamp>(readFile(root / ".klt-runtime.json"));
    EXPECT_EQ(stamp, (RuntimeComposer::Stamp{
                         "wine@10.0", {"alpha@1.2", "beta@3"}, Hashing::sha256(engine.root / "engine.json")}));
    // The stamp has to be a single line without a trailing newline. ReusesWhileTheStampMatches
    // relies on this when it cuts off the last character to get at the closing brace.
    EXPECT_EQ(readFile(root / ".klt-runtime.json").find('\n'), std::string::npos);
}

TEST_F(RuntimeComposerTest, RuntimeNames) {
    EXPECT_EQ(RuntimeComposer::runtimeDirectory(layout, engine, {}), layout.root() / "runtime/wine-10.0");
    // The list order goes into the name unsorted, so beta before alpha is a different folder from
    // alpha before beta.
    EXPECT_EQ(RuntimeComposer::runtimeDirectory(layout, engine, {beta, alpha}),
              layout.root() / "runtime/wine-10.0+beta-3+alpha-1.2");
    // A slash in the version would otherwise add a folder level: wine@10/arm becomes wine-10_arm,
    // with @ turned into a hyphen and / into an underscore.
    EngineInstall slashed{"wine@10/arm", engine.root};
    EXPECT_EQ(RuntimeComposer::runtimeDirectory(layout, slashed, {}), layout.root() / "runtime/wine-10_arm");

    // An engine without components is still composed into a folder of its own with a stamp, whose
    // component list is empty and not missing.
    EngineInstall runtime = compose({});
    auto stamp = JSONCoding::decode<RuntimeComposer::Stamp>(readFile(runtime.root / ".klt-runtime.json"));
    EXPECT_TRUE(stamp.components.empty());
}

TEST_F(RuntimeComposerTest, ReusesWhileTheStampMatches) {
    struct Case {
        const char* name;
        std::vector<InstalledComponent> components;
        std::function<void(const fs::path& runtime)> change;
    };
    const Case cases[] = {
        {"nothing changed", {alpha, beta}, [](auto&) {}},
        {"extra stamp key",
         {alpha},
         [](auto& runtime) {
             // Replaces the final brace with a further key and a new brace, so {...} becomes
             // {...,"extra":1}. The stamp stays valid JSON with its known fields unchanged, and an
             // unknown key must not force a rebuild.
             std::string stamp = readFile(runtime / ".klt-runtime.json");
             writeFile(runtime / ".klt-runtime.json", stamp.substr(0, stamp.size() - 1) + R"(,"extra":1})");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineInstall first = compose(c.components);
        c.change(first.root);
        // The inodes and the stamp text are taken after the change was applied, so the comparison
        // below covers only what the second compose does.
        ino_t dll = inode(first.root / "lib/wine/d3d11.dll");
        ino_t stamp = inode(first.root / ".klt-runtime.json");
        std::string stampText = readFile(first.root / ".klt-runtime.json");
        writeFile(first.root / "marker", "kept");

        EngineInstall second = compose(c.components);

        EXPECT_EQ(second, first);
        // An equal inode shows that the file was not replaced, which equal contents alone could
        // not show.
        EXPECT_EQ(inode(second.root / "lib/wine/d3d11.dll"), dll);
        EXPECT_EQ(inode(second.root / ".klt-runtime.json"), stamp);
        // The edited stamp must also keep its extra key: reuse does not write the stamp back in a
        // normalised form.
        EXPECT_EQ(readFile(second.root / ".klt-runtime.json"), stampText);
        EXPECT_TRUE(fs::exists(second.root / "marker"));
    }
}

TEST_F(RuntimeComposerTest, RebuildsWhenTheStampDiffers) {
    struct Case {
        const char* name;
        // The fixture comes in as a parameter because the functions capture nothing; only the
        // first case needs it, to edit the engine.
        std::function<void(RuntimeComposerTest&, const fs::path& runtime)> change;
    };
    const Case cases[] = {
        {"engine.json changed", [](auto& t, auto&) { writeFile(t.engine.root / "engine.json", R"({"v":2})"); }},
        {"stamp without fingerprint",
         [](auto&, auto& runtime) {
             // Engine and component list here match what compose({alpha}) expects, so the absent
             // fingerprint is the only reason left to rebuild.
             writeFile(runtime / ".klt-runtime.json", R"({"engine":"wine@10.0","components":["alpha@1.2"]})");
         }},
        {"stamp not JSON", [](auto&, auto& runtime) { writeFile(runtime / ".klt-runtime.json", "{"); }},
        {"stamp missing", [](auto&, auto& runtime) { fs::remove(runtime / ".klt-runtime.json"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every round starts from a valid runtime, since the round before ended with a rebuild.
        // The engine.json written by the first case stays in place for the later ones.
        EngineInstall runtime = compose({alpha});
        writeFile(runtime.root / "marker", "stale");
        c.change(*this, runtime.root);

        compose({alpha});
        // The marker must be gone because a rebuild replaces the whole folder and does not patch
        // files inside the old one.
        EXPECT_FALSE(fs::exists(runtime.root / "marker"));
        EXPECT_EQ(readFile(runtime.root / "lib/wine/d3d11.dll"), "alpha d3d11");
        auto stamp = JSONCoding::decode<RuntimeComposer::Stamp>(readFile(runtime.root / ".klt-runtime.json"));
        EXPECT_EQ(stamp.engineFingerprint, RuntimeComposer::fingerprint(engine));
    }
}

TEST_F(RuntimeComposerTest, AnotherComponentListGetsItsOwnFolder) {
    EngineInstall both = compose({alpha, beta});
    EngineInstall reversed = compose({beta, alpha});
    EngineInstall onlyAlpha = compose({alpha});

    EXPECT_NE(both.root, reversed.root);
    EXPECT_TRUE(fs::exists(both.root / ".klt-runtime.json"));
    // With the order reversed alpha is laid last, so its d3d11.dll wins here while the folder
    // built as alpha then beta keeps beta's.
    EXPECT_EQ(readFile(reversed.root / "lib/wine/d3d11.dll"), "alpha d3d11");
    EXPECT_EQ(readFile(both.root / "lib/wine/d3d11.dll"), "beta d3d11");
    EXPECT_FALSE(fs::exists(onlyAlpha.root / "lib/libfoo.so"));
}

TEST_F(RuntimeComposerTest, FingerprintWithoutEngineJsonIsTheWineModificationTime) {
    fs::remove(engine.root / "engine.json");
    struct stat attributes {};
    ASSERT_EQ(::lstat(engine.wine().c_str(), &attributes), 0);
    // The fallback uses whole seconds only, so a change of wine within the same second leaves the
    // fingerprint as it was.
    EXPECT_EQ(RuntimeComposer::fingerprint(engine), "mtime-" + std::to_string(attributes.st_mtim.tv_sec));

    EngineInstall runtime = compose({});
    writeFile(runtime.root / "marker", "stale");
    // Ten seconds are enough to change the whole-second value, which must make the stamp stale and
    // remove the marker.
    fs::last_write_time(engine.wine(), fs::last_write_time(engine.wine()) + std::chrono::seconds(10));
    compose({});
    EXPECT_FALSE(fs::exists(runtime.root / "marker"));

    // With engine.json already removed, deleting wine takes away the fallback too, and the
    // fingerprint must fail instead of returning some default.
    fs::remove(engine.wine());
    EXPECT_THAT([&] { RuntimeComposer::fingerprint(engine); },
                ThrowsMessage<Error>(HasSubstr("bin/wine kann nicht gelesen werden")));
}

TEST_F(RuntimeComposerTest, FailureLeavesTheOldRuntimeInPlace) {
    EngineInstall runtime = compose({alpha});
    writeFile(runtime.root / "marker", "old");
    std::string oldStamp = readFile(runtime.root / ".klt-runtime.json");

    writeFile(engine.root / "engine.json", R"({"v":2})");
    InstalledComponent broken = alpha;
    broken.manifest.overlay.push_back({"lib/x", "lib/x"});
    EXPECT_THAT([&] { RuntimeComposer::compose(layout, engine, {broken}); },
                ThrowsMessage<RuntimeComposer::ComposeError>("alpha@1.2: lib/x fehlt"));

    EXPECT_EQ(readFile(runtime.root / "marker"), "old");
    EXPECT_EQ(readFile(runtime.root / ".klt-runtime.json"), oldStamp);
    // The runtime folder may hold nothing but the old runtime, so a half-built folder must not
    // stay beside it.
    for (const auto& entry : fs::directory_iterator(layout.root() / "runtime"))
        EXPECT_EQ(entry.path().filename(), runtime.root.filename());
}

TEST_F(RuntimeComposerTest, ReplacesWhatIsInTheWay) {
    // A file over a folder of the engine, and over a dangling link.
    writeFile(engine.root / "lib/wine/d3d9.dll/inside", "folder");
    // The link has no target, so an exists() check that follows links would report nothing in the
    // way. The link itself must be replaced, not written through.
    fs::create_symlink("nowhere", engine.root / "lib/wine/d3d10.dll");
    writeFile(alpha.root / "d3d9.dll", "alpha d3d9");
    writeFile(alpha.root / "d3d10.dll", "alpha d3d10");
    alpha.manifest.overlay = {{"d3d9.dll", "lib/wine/d3d9.dll"}, {"d3d10.dll", "lib/wine/d3d10.dll"}};

    EngineInstall runtime = compose({alpha});

    EXPECT_EQ(readFile(runtime.root / "lib/wine/d3d9.dll"), "alpha d3d9");
    EXPECT_FALSE(fs::is_symlink(runtime.root / "lib/wine/d3d10.dll"));
    EXPECT_EQ(readFile(runtime.root / "lib/wine/d3d10.dll"), "alpha d3d10");
}

TEST_F(RuntimeComposerTest, RefusesPathsThatLeaveTheirFolders) {
    fs::path outside = temp / "outside";
    fs::create_directories(outside);
    writeFile(outside / "secret", "secret");
    // The link lies inside the component but leads out of it, so a check of the rule's text alone
    // would accept escape/secret.
    fs::create_symlink(outside, alpha.root / "escape");
    struct Case {
        ComponentManifest::Overlay rule;
        const char* message;
    };
    // The first two cases leave the runtime on the target side, the last two leave the component
    // on the source side; each side is tried with a single file and with a whole folder.
    const Case cases[] = {
        // share is the engine's link to a system folder: nothing is written through it.
        {{"tool", "share/tool"}, "alpha@1.2: Ziel share/tool liegt außerhalb der Laufzeitumgebung"},
        {{"x64", "share"}, "alpha@1.2: Ziel share liegt außerhalb der Laufzeitumgebung"},
        {{"escape/secret", "lib/secret"}, "alpha@1.2: escape/secret liegt außerhalb der Komponente"},
        {{"escape", "lib/wine"}, "alpha@1.2: escape liegt außerhalb der Komponente"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule.from + " -> " + c.rule.to);
        // Works on a copy of alpha that carries just the one rule, so the message can come from no
        // other overlay.
        InstalledComponent component = alpha;
        component.manifest.overlay = {c.rule};
        EXPECT_THAT([&] { compose({component}); }, ThrowsMessage<RuntimeComposer::ComposeError>(c.message));
        EXPECT_TRUE(fs::is_empty(temp / "system/share"));
    }
}

TEST_F(RuntimeComposerTest, EnvironmentOfComponentsInOrder) {
    // The trailing slash is deliberate input: ${runtime}/lib/wine must come out as
    // runtime/r/lib/wine without a doubled slash.
    EngineInstall runtime{"wine@10.0", layout.root() / "runtime/r/"};
    auto environment = RuntimeComposer::environment({alpha, beta}, runtime);
    EXPECT_EQ(environment,
              (std::map<std::string, std::string>{{"ALPHA", alpha.root.string() + "/x64"}, {"SHARED", "beta"}}));

    // Now alpha comes last, and its expanded value replaces beta's plain one.
    EXPECT_EQ(RuntimeComposer::environment({beta, alpha}, runtime).at("SHARED"),
              layout.root().string() + "/runtime/r/lib/wine");
    EXPECT_TRUE(RuntimeComposer::environment({}, runtime).empty());

    // A placeholder that is not known here must throw, so that no literal ${home} ends up in a
    // program's environment.
    alpha.manifest.env = Env{{"BAD", "${home}/x"}};
    EXPECT_THROW(RuntimeComposer::environment({alpha}, runtime), Variables::UnresolvedError);
}

TEST(RuntimeComposerRealWineTest, AComposedRuntimeOfARealEngineRuns) {
    test::WineHarness& wine = test::WineHarness::shared();
    test::TempFolder temp;
    GameLayout layout(temp / "game");

    EngineInstall runtime = RuntimeComposer::compose(layout, {"wine@system", wine.engine()}, {});

    ASSERT_TRUE(fs::is_symlink(runtime.root / "lib/x86_64-linux-gnu/wine"));
    // Compares the link text with the engine's own, so the test does not depend on where that link
    // points on the machine.
    EXPECT_EQ(fs::read_symlink(runtime.root / "lib/x86_64-linux-gnu/wine"),
              fs::read_symlink(wine.engine() / "lib/x86_64-linux-gnu/wine"));
    ProcessRunner::Result result = ProcessRunner().run(runtime.wine(), {"--version"}, wine.environment());
    EXPECT_EQ(result.status, 0) << result.output;
    // rfind with position 0 tests for a prefix: it returns 0 only if the output starts with wine-.
    EXPECT_EQ(result.output.rfind("wine-", 0), 0u) << result.output;
}

}  // namespace
}  // namespace klt
