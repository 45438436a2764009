/*
 * Tests how catalog entries become installed engines and components. The fixture packs small
 * folders into tar archives, serves them over HTTP and hands the resulting entries to Installer,
 * which downloads, unpacks into place and logs each stage. Two groups of tests need no archive:
 * they compare a recipe's references with the index and the disk. The rest follow an installation
 * through consent, staging and replacement, and check that a failure leaves neither a staging
 * folder nor a half-finished installation.
 */
#include "RuntimeKit/Provisioning/Installer.h"

#include "KLTFoundation/Hashing.h"
#include "RuntimeKit/Provisioning/Artifacts.h"
#include "RuntimeKit/Provisioning/ComponentManifest.h"
#include "Support/HttpServer.h"
#include "Support/Shell.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace klt {
namespace {

using test::makeExecutable;
using test::readFile;
using test::writeFile;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// A catalog folder with archives, served over loopback HTTP.
class InstallerTest : public ::testing::Test {
protected:
    InstallerTest() : dataRoot(temp / "Kaltris") {}

    // Packs the folder's content into catalog/<name> with tar (the unpacker reads any tar).
    Artifact pack(const fs::path& content, const std::string& name, const std::vector<std::string>& members = {"."}) {
        fs::path archive = catalog / name;
        fs::create_directories(archive.parent_path());
        std::string flags = name.ends_with(".xz") ? "-cJf" : "-cf";
        std::string command = "tar -C " + test::quoted(content) + " " + flags + " " + test::quoted(archive);
        for (const std::string& member : members)
            command += " " + test::quoted(member);
        test::shell(command);
        // Digest and size are taken from the finished archive, so they match what the server
        // delivers, and a test can only fail on them if it changes the entry or the file
        // afterwards.
        return Artifact{name, Hashing::sha256(archive), static_cast<int64_t>(fs::file_size(archive))};
    }

    // The source folder is not emptied between calls. Within one test, asking first with and then
    // without wine would still pack bin/wine into the second archive.
    EngineEntry engineEntry(bool withWine) {
        fs::path content = temp / "engine-src";
        writeFile(content / "lib/wine/ntdll.dll", "ntdll");
        if (withWine)
            makeExecutable(writeFile(content / "bin/wine", "#!/bin/sh\n"));
        EngineEntry engine;
        engine.id = "wine";
        engine.version = "10.0";
        engine.artifact = pack(content, withWine ? "engines/wine.tar" : "engines/broken.tar");
        return engine;
    }

    ComponentEntry componentEntry(const std::string& payload) {
        fs::path content = temp / ("component-src-" + payload);
        writeFile(content / "x64/d3d11.dll", payload);
        writeFile(content / "LICENSE.txt", "Lizenztext");
        ComponentEntry component;
        component.id = "dxmt";
        component.version = "0.6";
        component.license = "Proprietär";
        component.overlay = {{"x64", "lib/wine"}};
        component.env = std::map<std::string, std::string>{{"DXMT", "${component}"}};
        component.artifact = pack(content, "components/dxmt-" + payload + ".tar");
        return component;
    }

    // Ends in a slash, to which artifact paths such as "components/dxvk.tar.xz" are joined.
    std::string base() const { return server.url("/"); }
    fs::path componentFolder() const { return dataRoot.components() / "dxmt@0.6"; }

    std::vector<std::string> lines;
    LogSink log = [this](const std::string& line) { lines.push_back(line); };

    // The order counts: catalog and dataRoot lie below temp, and the server takes the catalog
    // path. The catalog folder itself is only created by the first pack.
    test::TempFolder temp;
    fs::path catalog = temp / "catalog";
    test::HttpServer server{catalog};
    DataRoot dataRoot;
};

TEST_F(InstallerTest, MissingListsWhatIsNotInstalled) {
    Recipe recipe;
    recipe.engine = "wine@10.0";
    recipe.graphicsProfiles.resize(2);
    recipe.graphicsProfiles[0].components = {"dxmt@0.6", "dxvk@2.3", "unknown@1"};
    recipe.graphicsProfiles[1].components = {"dxvk@2.3"};
    CatalogIndex index;
    // Two versions of the same id make sure the engine is matched by its full reference and not by
    // "wine" alone.
    index.engines.resize(2);
    index.engines[0].id = "wine";
    index.engines[0].version = "9.0";
    index.engines[1].id = "wine";
    index.engines[1].version = "10.0";
    for (const char* ref : {"dxmt@0.6", "dxvk@2.3", "d3dmetal@1"}) {
        ComponentEntry component;
        component.id = std::string(ref).substr(0, std::string(ref).find('@'));
        component.version = std::string(ref).substr(std::string(ref).find('@') + 1);
        index.components.push_back(component);
    }

    // Captures by reference, so each call sees the recipe and the disk as they are at that moment.
    auto refs = [&] {
        Installer::Missing missing = Installer::missing(recipe, index, dataRoot);
        std::vector<std::string> result;
        for (const auto& engine : missing.engines)
            result.push_back(engine.ref());
        for (const auto& component : missing.components)
            result.push_back(component.ref());
        return result;
    };
    EXPECT_EQ(refs(), (std::vector<std::string>{"wine@10.0", "dxmt@0.6", "dxvk@2.3"}));

    // bin/wine that is not executable still counts as missing; a folder without its manifest too.
    writeFile(dataRoot.engines() / "wine@10.0/bin/wine", "");
    writeFile(dataRoot.components() / "dxvk@2.3/x64/d3d11.dll", "");
    EXPECT_EQ(refs(), (std::vector<std::string>{"wine@10.0", "dxmt@0.6", "dxvk@2.3"}));

    makeExecutable(dataRoot.engines() / "wine@10.0/bin/wine");
    // An empty object is enough: only the presence of component.json counts here, not its content.
    writeFile(dataRoot.components() / "dxvk@2.3/component.json", "{}");
    EXPECT_EQ(refs(), (std::vector<std::string>{"dxmt@0.6"}));

    // An engine that the index does not list yields an empty result, not an error. Reporting that
    // case is left to requireListed.
    recipe.engine = "wine@11";
    recipe.graphicsProfiles.clear();
    EXPECT_EQ(refs(), std::vector<std::string>{});
}

// A reference the index does not list can only be met by an installation on disk.
TEST_F(InstallerTest, RequireListedRefusesWhatNeitherTheIndexNorTheDiskHas) {
    Recipe recipe;
    recipe.title = "Sternenfall";
    recipe.engine = "wine@10.0";
    recipe.graphicsProfiles.resize(1);
    recipe.graphicsProfiles[0].components = {"dxmt@0.6"};
    CatalogIndex listed;
    listed.engines.resize(1);
    listed.engines[0].id = "wine";
    listed.engines[0].version = "10.0";
    listed.components.resize(1);
    listed.components[0].id = "dxmt";
    listed.components[0].version = "0.6";
    CatalogIndex noEngine = listed;
    noEngine.engines.clear();
    CatalogIndex noComponent = listed;
    noComponent.components.clear();

    // Nothing is installed at this point, so being listed is enough on its own.
    EXPECT_NO_THROW(Installer::requireListed(recipe, listed, dataRoot));
    EXPECT_THAT([&] { Installer::requireListed(recipe, noEngine, dataRoot); },
                ThrowsMessage<Installer::InstallError>("Engine wine@10.0 für Sternenfall fehlt im Katalog"));
    EXPECT_THAT([&] { Installer::requireListed(recipe, noComponent, dataRoot); },
                ThrowsMessage<Installer::InstallError>("Komponente dxmt@0.6 für Sternenfall fehlt im Katalog"));
    // Installed already: nothing to fetch, nothing missing.
    writeFile(dataRoot.engines() / "wine@10.0/bin/wine", "");
    makeExecutable(dataRoot.engines() / "wine@10.0/bin/wine");
    writeFile(dataRoot.components() / "dxmt@0.6/component.json", "{}");
    // With an empty index only the disk can satisfy the recipe. The engine needs an executable
    // bin/wine and the component its manifest.
    EXPECT_NO_THROW(Installer::requireListed(recipe, CatalogIndex{}, dataRoot));
}

TEST_F(InstallerTest, InstallsAnEngineAndReplacesAnEarlierOne) {
    // A leftover file shows whether the old folder is replaced as a whole or merely unpacked over,
    // in which case it would survive.
    writeFile(dataRoot.engines() / "wine@10.0/stale", "old");
    EngineEntry engine = engineEntry(true);

    Installer::installEngine(engine, base(), dataRoot, log);

    fs::path folder = dataRoot.engines() / "wine@10.0";
    EXPECT_EQ(readFile(folder / "lib/wine/ntdll.dll"), "ntdll");
    EXPECT_FALSE(fs::exists(folder / "stale"));
    // Checked with ASSERT, because front and back on an empty vector are undefined.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines.front().starts_with("Lade wine.tar (")) << lines.front();
    EXPECT_EQ(lines.back(), "Entpacke Engine wine@10.0 …");
    // The archive stays in the downloads folder after installing. The first 12 digits of its
    // digest lead the name, so archives with the same file name but other content do not collide.
    EXPECT_TRUE(fs::exists(dataRoot.downloads() / (engine.artifact.sha256.substr(0, 12) + "-wine.tar")));
}

TEST_F(InstallerTest, AnEngineWithoutWineIsIncomplete) {
    EngineEntry engine = engineEntry(false);
    EXPECT_THAT([&] { Installer::installEngine(engine, base(), dataRoot, log); },
                ThrowsMessage<Installer::InstallError>("Engine wine@10.0 ist unvollständig"));
    // The archive unpacked without an error but lacked bin/wine. No folder may remain, hidden ones
    // included, and the engine still has to count as missing afterwards.
    EXPECT_THAT(test::names(dataRoot.engines()), ::testing::IsEmpty());
    Recipe recipe;
    recipe.engine = "wine@10.0";
    CatalogIndex index;
    index.engines = {engine};
    EXPECT_EQ(Installer::missing(recipe, index, dataRoot).engines.size(), 1u);
}

TEST_F(InstallerTest, InstallsAComponentWithItsManifest) {
    ComponentEntry component = componentEntry("new");
    int asked = 0;
    Installer::Consent consent = [&](const ComponentEntry&, const std::optional<fs::path>&) {
        ++asked;
        return true;
    };
    writeFile(componentFolder() / "x64/old.dll", "old");

    Installer::installComponent(component, base(), dataRoot, consent, log);

    // The entry does not require consent, so the callback is passed but not called.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(readFile(componentFolder() / "x64/d3d11.dll"), "new");
    EXPECT_FALSE(fs::exists(componentFolder() / "x64/old.dll"));
    // The archive holds no component.json; the manifest is written from the catalog entry.
    // "${component}" is stored unexpanded.
    EXPECT_EQ(ComponentManifest::load(componentFolder()),
              (ComponentManifest{"dxmt",
                                 "0.6",
                                 "Proprietär",
                                 {{"x64", "lib/wine"}},
                                 std::map<std::string, std::string>{{"DXMT", "${component}"}}}));
    EXPECT_EQ(lines.back(), "Entpacke dxmt …");
    EXPECT_FALSE(fs::exists(dataRoot.components() / ".staging-dxmt@0.6"));
}

TEST_F(InstallerTest, ConsentAcceptedGetsTheLicenceFileInStaging) {
    ComponentEntry component = componentEntry("new");
    component.requiresLicenseConsent = true;
    component.licenseFile = "LICENSE.txt";
    std::optional<fs::path> shown;
    std::string text;
    Installer::installComponent(
        component, base(), dataRoot,
        [&](const ComponentEntry& entry, const std::optional<fs::path>& file) {
            EXPECT_EQ(entry, component);
            shown = file;
            // Read inside the callback, because the staging folder no longer exists once the
            // installation is done.
            text = readFile(*file);
            return true;
        },
        log);
    // The path points into staging: consent is asked after unpacking, when the licence can be
    // read, but before the component reaches its final folder.
    EXPECT_EQ(shown, dataRoot.components() / ".staging-dxmt@0.6/LICENSE.txt");
    EXPECT_EQ(text, "Lizenztext");
    EXPECT_TRUE(fs::exists(componentFolder() / "component.json"));

    // Without a licence file the callback gets nothing.
    component.licenseFile.reset();
    // Preset to a value, so that an empty result proves the callback ran and received nothing.
    shown = fs::path("unset");
    Installer::installComponent(
        component, base(), dataRoot,
        [&](const ComponentEntry&, const std::optional<fs::path>& file) {
            shown = file;
            return true;
        },
        log);
    EXPECT_EQ(shown, std::nullopt);
}

TEST_F(InstallerTest, RefusedConsentLeavesTheEarlierInstallation) {
    // An empty callback is enough as long as the entry does not require consent.
    Installer::installComponent(componentEntry("old"), base(), dataRoot, {}, log);
    ComponentEntry component = componentEntry("new");
    component.requiresLicenseConsent = true;
    component.licenseFile = "LICENSE.txt";

    const auto refuse = [](const ComponentEntry&, const std::optional<fs::path>&) { return false; };
    EXPECT_THAT([&] { Installer::installComponent(component, base(), dataRoot, refuse, log); },
                ThrowsMessage<Installer::InstallError>("Lizenz für dxmt nicht bestätigt"));

    // Refusing must come before the old folder is touched. Only staging is removed; the verified
    // archive is kept, so agreeing later need not mean another download.
    EXPECT_EQ(readFile(componentFolder() / "x64/d3d11.dll"), "old");
    EXPECT_FALSE(fs::exists(dataRoot.components() / ".staging-dxmt@0.6"));
    std::string archiveName = component.artifact->sha256.substr(0, 12) + "-dxmt-new.tar";
    EXPECT_TRUE(fs::exists(dataRoot.downloads() / archiveName));
}

TEST_F(InstallerTest, RefusesALicenceFileOutsideTheComponent) {
    fs::path content = temp / "linked";
    writeFile(content / "x64/d3d11.dll", "x");
    // The link's name lies inside the component, but its target does not. The check therefore has
    // to follow links instead of comparing the path text.
    fs::create_symlink("/etc/passwd", content / "LICENSE.txt");
    ComponentEntry component = componentEntry("new");
    component.artifact = pack(content, "components/linked.tar");
    component.requiresLicenseConsent = true;
    component.licenseFile = "LICENSE.txt";
    bool asked = false;
    // Assigns and returns true, so it would agree if asked. Only a check made before the question
    // can stop this installation.
    const auto ask = [&](const ComponentEntry&, const std::optional<fs::path>&) { return asked = true; };
    EXPECT_THAT(
        [&] { Installer::installComponent(component, base(), dataRoot, ask, log); },
        ThrowsMessage<Installer::InstallError>("Lizenzdatei LICENSE.txt von dxmt@0.6 liegt außerhalb der Komponente"));
    EXPECT_FALSE(asked);
    EXPECT_FALSE(fs::exists(dataRoot.components() / ".staging-dxmt@0.6"));
    EXPECT_FALSE(fs::exists(componentFolder()));
}

TEST_F(InstallerTest, AComponentWithoutArtifactFailsAtOnce) {
    ComponentEntry component = componentEntry("new");
    // The archive exists on the server, but the entry no longer refers to it.
    component.artifact.reset();
    EXPECT_THAT([&] { Installer::installComponent(component, base(), dataRoot, {}, log); },
                ThrowsMessage<Installer::InstallError>("dxmt@0.6: keine Bezugsquelle im Katalog"));
    // The failure precedes all work: no downloads folder and not even a log line.
    EXPECT_FALSE(fs::exists(dataRoot.downloads()));
    EXPECT_TRUE(lines.empty());
}

TEST_F(InstallerTest, InstallsATarXzMember) {
    fs::path content = temp / "dxvk-src";
    writeFile(content / "dxvk-2.3/x64/d3d11.dll", "dxvk");
    writeFile(content / "other/readme", "not wanted");
    ComponentEntry component = componentEntry("new");
    component.archiveFormat = "tar.xz";
    // Only this folder is installed, and its own name is dropped: "dxvk-2.3/x64/d3d11.dll" ends up
    // as "x64/d3d11.dll" in the component folder.
    component.subpath = "dxvk-2.3";
    // Naming the members stores them as "dxvk-2.3/…", whereas the default "." would put "./" in
    // front.
    component.artifact = pack(content, "components/dxvk.tar.xz", {"dxvk-2.3", "other"});
    Installer::installComponent(component, base(), dataRoot, {}, log);

    EXPECT_EQ(readFile(componentFolder() / "x64/d3d11.dll"), "dxvk");
    EXPECT_FALSE(fs::exists(componentFolder() / "other"));
    EXPECT_TRUE(fs::exists(componentFolder() / "component.json"));
    EXPECT_EQ(server.requests(), std::vector<std::string>{"/components/dxvk.tar.xz"});
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(lines.front().starts_with("Lade dxvk.tar.xz (")) << lines.front();
    EXPECT_EQ(lines.back(), "Entpacke dxmt …");
}

TEST_F(InstallerTest, RefusesATarXzMemberThatIsALink) {
    fs::path outside = temp / "outside";
    fs::create_directories(outside);
    fs::path content = temp / "linked-src";
    fs::create_directories(content);
    // Outside is a real folder, so following the link would succeed and the installer would write
    // there.
    fs::create_symlink(outside, content / "pkg");
    ComponentEntry component = componentEntry("new");
    component.archiveFormat = "tar.xz";
    component.subpath = "pkg";
    component.artifact = pack(content, "components/linked.tar.xz", {"pkg"});
    EXPECT_THAT([&] { Installer::installComponent(component, base(), dataRoot, {}, log); },
                ThrowsMessage<Artifacts::DownloadError>(HasSubstr("linked.tar.xz ist ein symbolischer Link")));
    // Files such as component.json would land here if the link had been used as the component
    // folder.
    EXPECT_TRUE(fs::is_empty(outside));
    // symlink_status looks at the entry itself, so a leftover link is found even if its target
    // were gone, which a plain exists would miss.
    EXPECT_FALSE(fs::exists(fs::symlink_status(componentFolder())));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dataRoot.components() / ".staging-dxmt@0.6")));
}

}  // namespace
}  // namespace klt
