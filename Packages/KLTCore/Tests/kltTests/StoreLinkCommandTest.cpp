// klt store (steam, battlenet) and link against the stand-in engine.
#include "Platform/ChildProcess.h"
#include "Platform/Files.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "RuntimeKit/Stores/SharedSteam.h"
#include "kltTests/GameCommandTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Contains;

// Gives every test a prefix that already has a drive_c, a way to wait for calls that are recorded
// late, and a process that passes for the prefix's own Steam.
struct StoreLinkCommandTest : test::GameCommandTest {
    void SetUp() override { fs::create_directories(layout.driveC() / "windows/system32"); }

    // The stand-in records a store's start after klt has returned.
    bool waitForCall(const std::string& call) const {
        // 500 tries 10 ms apart give the store about 5 seconds to show up. The record is read
        // afresh on each try, and a call that is already there returns without sleeping.
        for (int i = 0; i < 500; ++i) {
            const std::vector<std::string> made = calls();
            if (std::ranges::find(made, call) != made.end())
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // A Steam of the prefix: a copy of sleep inside the container that shows
    // Steam's Windows path as its argument 0.
    ChildProcess startSteam() {
        const fs::path program = layout.root() / "bin/sleeper";
        fs::create_directories(program.parent_path());
        fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
        // Bash takes the arguments after the script as $0 and $1: the Windows path becomes the
        // shown name, the copied sleep the program to run. Because exec replaces bash, killing the
        // child ends the sleep itself and not a shell around it. WINEPREFIX ties the process to
        // this prefix, and the 30 seconds bound its life should a test end before killing it.
        ChildProcess child = ChildProcess::start(
            {"/bin/bash",
             {"-c", "exec -a \"$0\" \"$1\" 30", "C:\\Program Files (x86)\\Steam\\steam.exe", program.string()},
             {{"WINEPREFIX", layout.prefix().string()}},
             {},
             -1});
        // Until exec has run, the process is still a bash, so klt could miss it if started at
        // once. The wait lasts about 3 seconds at most and then returns the child either way.
        for (int i = 0; i < 300 && ProcessScanner::find("steam.exe", layout.prefix()).empty(); ++i)
            std::this_thread::sleep_for(10ms);
        return child;
    }
};

// The recipe alone decides which store opens: all three command names give the same result for a
// kind. A kind of "ubisoft" is reported as Ubisoft, yet the program started is Steam.
TEST_F(StoreLinkCommandTest, StoreSteamAndBattlenetOpenTheRecipesStore) {
    test::writeFile(SharedSteam::root(data) / "Program Files/steam.exe", "");
    test::writeFile(layout.driveC() / "Program Files (x86)/Battle.net/Battle.net.exe", "");
    const struct {
        std::string kind;
        std::string output;
        std::string call;
    } cases[] = {
        {"steam", "Steam gestartet (Log: " + (layout.logs() / "steam.log").string() + ")\n",
         "wine C:\\Program Files (x86)\\Steam\\steam.exe steam://open/main"},
        {"battlenet", "Battle.net gestartet (Log: " + (layout.logs() / "battlenet.log").string() + ")\n",
         "wine C:\\Program Files (x86)\\Battle.net\\Battle.net.exe"},
        {"ubisoft", "Ubisoft gestartet (Log: " + (layout.logs() / "ubisoft.log").string() + ")\n",
         "wine C:\\Program Files (x86)\\Steam\\steam.exe steam://open/main"},
    };
    for (const auto& c : cases) {
        recipe.store.kind = c.kind;
        for (const char* command : {"store", "steam", "battlenet"}) {
            SCOPED_TRACE(c.kind + " " + command);
            // Without this, the call recorded for the previous command of the same kind would
            // satisfy waitForCall, even if the current command started nothing.
            fs::remove(temp / "calls");
            const test::KltResult result = klt({command, "ember"});
            EXPECT_EQ(result.output, c.output);
            EXPECT_EQ(result.errors, "");
            EXPECT_EQ(result.status, 0);
            EXPECT_TRUE(waitForCall(c.call)) << ::testing::PrintToString(calls());
        }
    }
}

// Wine would start nothing and the command would still report the store as started.
TEST_F(StoreLinkCommandTest, StoreMissingFromThePrefixPointsToSetup) {
    for (const auto& [kind, program] :
         {std::pair{"steam", "C:\\Program Files (x86)\\Steam\\steam.exe"},
          std::pair{"battlenet", "C:\\Program Files (x86)\\Battle.net\\Battle.net.exe"}}) {
        recipe.store.kind = kind;
        const test::KltResult result = klt({"store", "ember"});
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors,
                  std::string("Fehler: ") + program + " fehlt im Prefix von Ember – zuerst: klt setup ember\n");
        EXPECT_EQ(result.status, 1);
        // Only a start of a Windows program by its C: path is ruled out; other calls to the engine
        // may be on record.
        EXPECT_THAT(calls(), ::testing::Not(Contains(::testing::StartsWith("wine C:"))));
    }
}

TEST_F(StoreLinkCommandTest, LinkAdoptsTheSharedStoresThatDoNotRunInThePrefix) {
    recipe.store.requirements = {{"ubisoft-connect"}};
    const std::vector<SharedSteam::Link> links = SharedSteam::links(data, layout, "crossover", {true, true});
    // linked() starts from true and stays true for a store without any links, so the later check
    // on Ubisoft means something only if the list has such a link.
    ASSERT_THAT(links, Contains(::testing::Field(&SharedSteam::Link::store, "Ubisoft")));
    const auto linked = [&](const std::string& store) {
        bool all = true;
        for (const SharedSteam::Link& link : links)
            if (link.store == store)
                all = all && Files::linkTarget(link.local) == link.shared;
        return all;
    };

    // Steam runs in the prefix: only Ubisoft Connect is linked.
    ChildProcess steam = startSteam();
    const test::KltResult whileRunning = klt({"link", "ember"});
    // The process is ended and reaped before the checks, so that it is gone by the second link
    // command whatever the checks say.
    steam.kill();
    steam.wait();
    EXPECT_EQ(whileRunning.output, "Gemeinsame Stores eingehängt.\n");
    EXPECT_EQ(whileRunning.status, 0);
    EXPECT_TRUE(linked("Ubisoft"));
    // This also proves that the list holds a Steam link, so the true expected below can't come
    // from an empty search.
    EXPECT_FALSE(linked("Steam"));

    // The same command, with Steam no longer running, now links the store it left out before.
    const test::KltResult result = klt({"link", "ember"});
    EXPECT_EQ(result.output, "Gemeinsame Stores eingehängt.\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(linked("Steam"));
}

}  // namespace
}  // namespace klt
