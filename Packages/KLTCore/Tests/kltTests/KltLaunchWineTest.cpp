// `klt launch` as a terminal runs it, under real Wine: a stand-in Steam starts
// a stand-in game on "-applaunch"; Ctrl+C and SIGTERM reach klt's process
// group only.
#include "KLTFoundation/Text.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"
#include "Support/Shell.h"
#include "kltTests/KltWineTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <chrono>
#include <thread>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::KltResult;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Four seconds leave room for at least two samples at an interval of one second, and then the game
// ends by itself.
const std::string briefGameSource = "#include <windows.h>\nint main(void) { Sleep(4000); return 0; }\n";
// Never returns, so the game's end in these tests comes from klt's shutdown and not from the
// program.
const std::string endlessGameSource = "#include <windows.h>\nint main(void) { for (;;) Sleep(1000); }\n";

// The tests install the programs and write a recipe through prepare, start klt, and follow its
// printed state lines to know when to act. After the end, sessionFolder checks the closing line
// and the folder it names.
class KltLaunchWineTest : public test::KltWineTest {
protected:
    KltLaunchWineTest() : KltWineTest("klt-launch") {}

    // The second argument is the process name the recipe makes klt wait for. It may differ from
    // the installed game.exe, which keeps a session waiting on purpose.
    void prepare(const std::string& gameSource, const std::string& gameProcess) {
        install(gameSource);
        writeRecipe({.gameProcess = gameProcess});
    }

    // Sends the signal to klt's process group, as a terminal does, once klt
    // has printed the line, and waits for its end.
    KltResult interruptAt(const std::string& line, int signal) {
        const auto klt = start({"launch", "recipe.json"});
        waitForLine(*klt, line);
        // EXPECT and not ASSERT, so that wait is still reached and the process collected if the
        // signal cannot be sent.
        EXPECT_EQ(::kill(-klt->pid(), signal), 0);
        return klt->wait();
    }

    // Looks at the output every 100 ms for up to 120 s. A timeout records a failure but returns
    // normally, so the caller goes on to signal klt and wait for its end.
    static void waitForLine(const test::KltProcess& klt, const std::string& line) {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (lines(klt.output(), line).empty()) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "no line " << line << " in:\n" << klt.output();
                break;
            }
            std::this_thread::sleep_for(100ms);
        }
    }

    // Keeps the order of the text, so the prefix "• " yields the sequence of session states. The
    // matches are copied into strings and do not depend on the text afterwards.
    static std::vector<std::string> lines(const std::string& text, const std::string& prefix) {
        std::vector<std::string> result;
        for (std::string_view line : Text::nonEmptyLines(text))
            if (line.starts_with(prefix))
                result.emplace_back(line);
        return result;
    }

    // The closing line names a new session folder of the container.
    fs::path sessionFolder(const KltResult& result) const {
        const std::string closingText = "Sitzung beendet. Logs und Messwerte: ";
        const std::vector<std::string> closing = lines(result.output, closingText);
        EXPECT_EQ(closing.size(), 1u);
        // Nothing may follow the closing line. The "-" stands in when no such line was found, as
        // back() must not be called on an empty vector; the empty path below serves the same end.
        EXPECT_TRUE(result.output.ends_with(closing.empty() ? "-" : closing.back() + "\n")) << result.output;
        const fs::path folder = closing.empty() ? fs::path() : fs::path(closing.back().substr(closingText.size()));
        EXPECT_EQ(folder.parent_path(), layout.logs());
        EXPECT_TRUE(fs::exists(folder / "launch.sh"));
        return folder;
    }
};

TEST_F(KltLaunchWineTest, PrintsStatesAndSamplesUntilTheGameIsGoneAndKeepsSteam) {
    prepare(briefGameSource, "game.exe");
    const KltResult result = start({"launch", "recipe.json", "--interval", "1", "--keep-steam"})->wait();

    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.status, 0);
    // waitingForRelaunch appears because the game ended on its own; the interrupted sessions below
    // go straight to shuttingDown.
    EXPECT_THAT(lines(result.output, "• "),
                ElementsAre("• preparing", "• startingStore", "• waitingForGame", "• gameRunning",
                            "• waitingForRelaunch", "• shuttingDown", "• finished"));
    const std::vector<std::string> samples = lines(result.output, "  min ");
    EXPECT_GE(samples.size(), 2u);
    for (const std::string& sample : samples)
        EXPECT_THAT(sample, ::testing::MatchesRegex("  min   0 +[0-9]+ MB  CPU +[0-9]+ %  "));
    const fs::path folder = sessionFolder(result);
    // The file holds one line more than klt printed samples: three samples make four lines.
    EXPECT_EQ(Text::nonEmptyLines(test::readFile(folder / "metrics.csv")).size(), samples.size() + 1);
    // With --keep-steam exactly one Steam outlives klt, whereas the sessions without the option
    // must leave the prefix empty.
    EXPECT_THAT(ProcessScanner::find("steam.exe", layout.prefix()), ::testing::SizeIs(1));
}

// The terminal's Ctrl+C goes to klt's process group; Wine's processes are in
// groups of their own, so the game runs on until the launcher shuts it down.
TEST_F(KltLaunchWineTest, CtrlCWhileTheGameRunsEndsTheSessionCleanly) {
    prepare(endlessGameSource, "game.exe");
    const KltResult result = interruptAt("• gameRunning", SIGINT);

    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find("• gameRunning\n"), std::string::npos);
    EXPECT_NE(result.output.find("\n\nBeende Sitzung …\n"), std::string::npos) << result.output;
    EXPECT_THAT(lines(result.output, "• "), ElementsAre("• preparing", "• startingStore", "• waitingForGame",
                                                        "• gameRunning", "• shuttingDown", "• finished"));
    sessionFolder(result);
    EXPECT_THAT(ProcessScanner::processes(layout.prefix()), IsEmpty());
}

TEST_F(KltLaunchWineTest, SigtermWhileWaitingForTheGameEndsTheSessionCleanly) {
    // The recipe waits for other.exe, which nothing starts, so the state stays at waitingForGame
    // until the signal, whatever game.exe does.
    prepare(briefGameSource, "other.exe");
    const KltResult result = interruptAt("• waitingForGame", SIGTERM);

    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(lines(result.output, "• "),
                ElementsAre("• preparing", "• startingStore", "• waitingForGame", "• shuttingDown", "• finished"));
    EXPECT_NE(result.output.find("\n\nBeende Sitzung …\n"), std::string::npos) << result.output;
    sessionFolder(result);
    EXPECT_THAT(ProcessScanner::processes(layout.prefix()), IsEmpty());
}

// The running session holds the game: a second launch and a move fail at
// once, and the game runs once.
TEST_F(KltLaunchWineTest, ASecondLaunchOrAMoveFailsWhileTheGameRuns) {
    prepare(endlessGameSource, "game.exe");
    const auto first = start({"launch", "recipe.json"});
    waitForLine(*first, "• gameRunning");

    // The PID in the message is that of the first klt, which holds the game, not that of the
    // Windows program.
    const std::string busy = "Fehler: „Game“ ist gerade beschäftigt (Spiel läuft, PID " + std::to_string(first->pid()) +
                             ") – bitte warten, bis sie fertig ist.\n";
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"launch", "recipe.json"}, {"move", "recipe.json", "--to", "mac"}}) {
        SCOPED_TRACE(arguments.front());
        const auto second = start(arguments);
        // A refusal must come within 10 s. If the second klt got through, it is interrupted, since
        // waiting for an endless game would block the test.
        if (!second->endsWithin(10s)) {
            ADD_FAILURE() << "the second klt runs on";
            ::kill(-second->pid(), SIGINT);
        }
        const KltResult refused = second->wait();
        // Not even "• preparing" is printed, so the refusal comes before the session's first
        // state.
        EXPECT_EQ(refused.output, "");
        EXPECT_EQ(refused.errors, busy);
        EXPECT_EQ(refused.status, 1);
    }
    EXPECT_THAT(ProcessScanner::find("game.exe", layout.prefix()), ::testing::SizeIs(1));

    // The first session must still end cleanly, which shows that the refused commands did not
    // disturb it.
    EXPECT_EQ(::kill(-first->pid(), SIGINT), 0);
    const KltResult result = first->wait();
    EXPECT_EQ(result.status, 0);
    sessionFolder(result);
    EXPECT_THAT(ProcessScanner::processes(layout.prefix()), IsEmpty());
}

// Writes the recipe without calling install, so the engine it refers to is absent. The launch
// still reports its first state before it fails.
TEST_F(KltLaunchWineTest, AFailedLaunchEndsWithItsError) {
    writeRecipe({.gameProcess = "game.exe"});
    const KltResult result = start({"launch", "recipe.json"})->wait();
    EXPECT_THAT(result.output, ::testing::StartsWith("• preparing\n"));
    EXPECT_THAT(result.errors, ::testing::StartsWith("Fehler: Engine wine@9 ist nicht installiert ("));
    EXPECT_EQ(result.status, 1);
}

}  // namespace
}  // namespace klt
