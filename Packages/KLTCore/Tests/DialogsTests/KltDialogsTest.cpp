// klt-dialogs.exe against a stand-in game (dialog-testee.exe, and the same
// program as other-game.exe) under real Wine. The prefix is shared with tests
// running at the same time, so every dialog title here is one of its own.
#include "Support/TempFolder.h"
#include "Support/WineHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// Both paths are macros set by the build. The helper's path has to be absolute, because
// startHelper puts a drive letter in front of it.
const fs::path helperExe = KLT_DIALOGS_EXE_PATH;
const fs::path testPrograms = KLT_DIALOGS_TEST_PROGRAMS;

// A Wine process with the harness's environment; standard output goes to a
// file, standard error to another.
class Child {
public:
    // Starts the process at once. The argument pointers refer to the strings in args, which live
    // until posix_spawn has returned; the cast is needed because posix_spawn takes char* and does
    // not write to them.
    Child(const std::vector<std::string>& args, fs::path output, const fs::path& errors) : output_(std::move(output)) {
        std::vector<char*> argv;
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> variables;
        for (const auto& [name, value] : test::WineHarness::shared().environment())
            variables.push_back(name + "=" + value);
        // Filled in a second loop, after variables is complete: a push_back that moves the strings
        // would leave earlier pointers dangling.
        std::vector<char*> envp;
        for (auto& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // Truncating gives each start an empty output file, so lines() sees this process alone
        // even when a test reuses the name.
        posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Appending lets several programs of one test share the error log without overwriting each
        // other.
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // posix_spawn does not search PATH, so args[0] must be a full path. It returns the error
        // number instead of setting errno.
        int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed)
            throw std::runtime_error("cannot start " + args[0]);
    }
    // A process still running is ended, so no test leaves one behind.
    ~Child() {
        // A pid_ of 0 means that wait() has already collected the process. The test is essential,
        // since kill with 0 would signal the whole process group of the test. The waitpid after
        // the kill keeps a zombie from staying behind.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would own the same process, and both destructors would kill and collect it.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The exit status, or -1 when the process had to be killed after `limit`.
    int wait(std::chrono::milliseconds limit) {
        // Call this once for a child: it collects the process and sets pid_ to 0, which waitpid
        // would read as any child of the process group.
        auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        // With WNOHANG waitpid returns 0 as long as the process runs, and its pid once it has
        // ended.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                pid_ = 0;
                return -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        pid_ = 0;
        // A process ended by a signal of its own also gives -1, so -1 does not prove that the
        // limit was reached.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Reads the file afresh on each call, so it can be used while the process is still writing. A
    // last line without a line break is included as it stands.
    Lines lines() const {
        std::istringstream text(test::readFile(output_));
        Lines lines;
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    // Waits until `count` lines begin with `prefix`.
    bool waitForLines(const std::string& prefix, std::size_t count, std::chrono::milliseconds limit) const {
        // Polls the output file and knows nothing about the process: if that ends early, the full
        // limit still passes before the result is false.
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            Lines all = lines();
            if (static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const std::string& line) {
                    return line.starts_with(prefix);
                })) >= count)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

private:
    pid_t pid_ = 0;
    fs::path output_;
};

// Takes a copy to sort. It is for comparisons where the order in which dialogs are found is not
// fixed.
Lines sorted(Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Window titles are read into 255 characters: a longer listed title never matches.
const std::string longestTitle(255, 'L');
// One character over the limit, so its listed title can match no window.
const std::string tooLongTitle(256, 'M');

// The line the helper prints for one press: pressLine("Start", 6) gives klt-dialogs: "Start"
// geschlossen (Knopf 6).
std::string pressLine(const std::string& title, int button) {
    return "klt-dialogs: \"" + title + "\" geschlossen (Knopf " + std::to_string(button) + ")";
}

// One dialog of the stand-in game.
struct Dialog {
    std::string title;
    int defaultId;  // 0: no default button
    // Dialogs with a delay are not waited for in showDialogs.
    int delayMs = 0;
    // How many presses the dialog reports as ignored before one closes it.
    int ignoredPresses = 0;
    std::string kind{};  // "hidden": never visible; "window": a plain window, no dialog
};

// Gives each test its own folder for output files, while the Wine harness is shared. The Child
// objects are locals of the test body, so they are ended before the folder goes away.
class KltDialogsTest : public ::testing::Test {
protected:
    test::WineHarness& wine = test::WineHarness::shared();
    test::TempFolder folder;
    // Must stay below folder, since members are initialised in the order of their declaration.
    fs::path errors = folder / "stderr.log";

    // Starts `program` (dialog-testee.exe or other-game.exe) with its dialogs
    // and waits until all of them are up.
    std::unique_ptr<Child> showDialogs(const std::string& program, const std::vector<Dialog>& dialogs,
                                       int lifeMs = 60000) {
        // The command line is the Wine binary, the program and its lifetime, followed by four
        // arguments for each dialog: title, button or kind, delay, ignored presses.
        std::vector<std::string> args{wine.wine().string(), (testPrograms / program).string(), std::to_string(lifeMs)};
        std::size_t immediate = 0;
        for (const auto& dialog : dialogs) {
            // A kind takes the place of the button number, so defaultId is not passed on for
            // "hidden" and "window".
            args.insert(args.end(), {dialog.title, dialog.kind.empty() ? std::to_string(dialog.defaultId) : dialog.kind,
                                     std::to_string(dialog.delayMs), std::to_string(dialog.ignoredPresses)});
            // Counts the dialogs without delay, as the comparison adds 1 or 0. With "Hartnäckig"
            // at 0 and "Später" at 8000 the wait below is for one line.
            immediate += dialog.delayMs == 0;
        }
        // The output file is named after the program, so a test can start each program once; a
        // second start would truncate the output of the first.
        auto child = std::make_unique<Child>(args, folder / (program + ".out"), errors);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return the child.
        EXPECT_TRUE(child->waitForLines("shown ", immediate, 60s))
            << program << " did not show its dialogs; its output:\n"
            << test::readFile(folder / (program + ".out")) << "its errors:\n"
            << test::readFile(errors);
        return child;
    }

    // Started as the session starts it: by its Windows path on drive Z.
    std::unique_ptr<Child> startHelper(const std::vector<std::string>& helperArgs) {
        std::string windowsPath = "Z:" + helperExe.string();
        // Wine maps drive Z to the root of the file system by default, so /a/b.exe becomes
        // Z:\a\b.exe.
        std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
        std::vector<std::string> args{wine.wine().string(), windowsPath};
        args.insert(args.end(), helperArgs.begin(), helperArgs.end());
        return std::make_unique<Child>(args, folder / "helper.out", folder / "helper.err");
    }
};

// Each dialog has a button of its own choice, so a helper that pressed a fixed one would show up.
// "Ohne Vorgabe" has no default button and is expected to be closed with button 1.
TEST_F(KltDialogsTest, PressesTheDefaultButtonOfEveryNamedDialogOfTheProcess) {
    auto game = showDialogs("dialog-testee.exe", {{"Prüfung – Hinweis ✓", 7},
                                                  {"Treiberwarnung", 2},
                                                  {"Start", 6},
                                                  {"Ohne Vorgabe", 0},
                                                  {longestTitle, 7},
                                                  {"--timeout", 2}});
    // The filter ignores case; a trailing "--timeout" is a title.
    auto helper = startHelper({"--process", "DIALOG-TESTEE.EXE", "--timeout", "60", "Prüfung – Hinweis ✓",
                               "Treiberwarnung", "Start", "Ohne Vorgabe", longestTitle, "--timeout"});

    // The limit is longer than the helper's own 60 seconds, so a helper that runs out of time
    // shows its status 1 and not the -1 of a kill.
    ASSERT_EQ(helper->wait(90s), 0) << test::readFile(folder / "helper.out") << "the game's output:\n"
                                    << test::readFile(folder / "dialog-testee.exe.out");
    EXPECT_EQ(sorted(helper->lines()),
              sorted({pressLine("Prüfung – Hinweis ✓", 7), pressLine("Treiberwarnung", 2), pressLine("Start", 6),
                      pressLine("Ohne Vorgabe", 1), pressLine(longestTitle, 7), pressLine("--timeout", 2)}));
    EXPECT_EQ(test::readFile(folder / "helper.err"), "");
    // Waiting for the game to end first makes sure that its last "closed" lines are in the file.
    ASSERT_EQ(game->wait(30s), 0);
    Lines closed;
    for (const auto& line : game->lines())
        if (line.starts_with("closed "))
            closed.push_back(line);
    EXPECT_EQ(sorted(closed),
              sorted({"closed \"Prüfung – Hinweis ✓\" 7", "closed \"Treiberwarnung\" 2", "closed \"Start\" 6",
                      "closed \"Ohne Vorgabe\" 1", "closed \"" + longestTitle + "\" 7", "closed \"--timeout\" 2"}));
}

// The near misses are a small first letter, a trailing space, and a title one character too long.
// Unlike the process filter, titles are compared exactly. As nothing matches, the helper uses up
// its 2 seconds and ends with 1.
TEST_F(KltDialogsTest, LeavesDialogsOfOtherProcessesAndOtherTitlesAlone) {
    auto other = showDialogs("other-game.exe", {{"Hinweis", 7}});
    auto game = showDialogs("dialog-testee.exe", {{"hinweis", 7}, {"Hinweis ", 7}, {tooLongTitle, 7}});
    auto helper = startHelper({"--process", "dialog-testee.exe", "--timeout", "2", "Hinweis", tooLongTitle});

    EXPECT_EQ(helper->wait(60s), 1);
    EXPECT_EQ(helper->lines(), Lines{});
    // Leaves half a second for a wrongly pressed dialog to report its end.
    EXPECT_FALSE(other->waitForLines("closed ", 1, 500ms));
    EXPECT_FALSE(game->waitForLines("closed ", 1, 0ms));
}

// Only visible windows of the standard dialog class count, whatever their title.
TEST_F(KltDialogsTest, SkipsInvisibleDialogsAndOtherWindows) {
    auto game = showDialogs("dialog-testee.exe", {{.title = "Versteckt", .defaultId = 7, .kind = "hidden"},
                                                  {.title = "Kein Dialog", .defaultId = 7, .kind = "window"},
                                                  {.title = "Sichtbar", .defaultId = 6}});
    auto helper =
        startHelper({"--process", "dialog-testee.exe", "--timeout", "3", "Versteckt", "Kein Dialog", "Sichtbar"});

    // Status 1 although one dialog was pressed: 0 needs all listed titles, and two of them are
    // never found.
    EXPECT_EQ(helper->wait(60s), 1);
    EXPECT_EQ(helper->lines(), Lines{pressLine("Sichtbar", 6)});
    // The game still has windows open and does not end by itself here, so its output is polled
    // instead.
    ASSERT_TRUE(game->waitForLines("closed \"Sichtbar\"", 1, 10s));
    for (const std::string& line : game->lines())
        EXPECT_FALSE(line.starts_with("ignored ") || line.starts_with("pressed ") ||
                     (line.starts_with("closed ") && line != "closed \"Sichtbar\" 6"))
            << line;
}

// The filter is the last "--process": the earlier one's dialog stays open.
TEST_F(KltDialogsTest, ALaterProcessFilterReplacesAnEarlierOne) {
    // Same title in both programs but different default buttons, so 6 in the press line shows that
    // the dialog of the second filter was hit.
    auto other = showDialogs("other-game.exe", {{"Zweiter Filter", 7}});
    auto game = showDialogs("dialog-testee.exe", {{"Zweiter Filter", 6}});
    auto helper = startHelper(
        {"--process", "other-game.exe", "--process", "dialog-testee.exe", "--timeout", "60", "Zweiter Filter"});

    ASSERT_EQ(helper->wait(90s), 0);
    EXPECT_EQ(helper->lines(), Lines{pressLine("Zweiter Filter", 6)});
    ASSERT_EQ(game->wait(30s), 0);
    EXPECT_FALSE(other->waitForLines("closed ", 1, 500ms));
}

TEST_F(KltDialogsTest, WithoutProcessFilterPressesDialogsOfAnyProcess) {
    auto other = showDialogs("other-game.exe", {{"Überall", 6}});
    auto helper = startHelper({"--timeout", "60", "Überall"});

    ASSERT_EQ(helper->wait(90s), 0);
    EXPECT_EQ(helper->lines(), Lines{pressLine("Überall", 6)});
    ASSERT_EQ(other->wait(30s), 0);
    // The game reports the closing last, so the end of its output tells which button it received.
    EXPECT_EQ(other->lines().back(), "closed \"Überall\" 6");
}

TEST_F(KltDialogsTest, PressesAgainADialogThatStaysOpenWhileAnotherIsMissing) {
    // "Später" comes late enough that the stubborn dialog is done with even on a loaded machine.
    auto game = showDialogs("dialog-testee.exe", {{"Hartnäckig", 1, 0, 2}, {"Später", 6, 8000}});
    auto helper = startHelper({"--process", "dialog-testee.exe", "--timeout", "60", "Hartnäckig", "Später"});

    ASSERT_EQ(helper->wait(90s), 0);
    Lines presses = helper->lines();
    // At least three, not exactly: the helper may press once more before the closing dialog has
    // disappeared. The exact counts are taken from the game's reports below.
    EXPECT_GE(std::count(presses.begin(), presses.end(), pressLine("Hartnäckig", 1)), 3);
    EXPECT_EQ(std::count(presses.begin(), presses.end(), pressLine("Später", 6)), 1);
    // The late dialog completes the list, so its press is the last thing the helper does.
    EXPECT_EQ(presses.back(), pressLine("Später", 6));
    ASSERT_EQ(game->wait(30s), 0);
    Lines reports = game->lines();
    EXPECT_EQ(std::count(reports.begin(), reports.end(), "ignored \"Hartnäckig\" 1"), 2);
    EXPECT_EQ(std::count(reports.begin(), reports.end(), "closed \"Hartnäckig\" 1"), 1);
}

// Each entry of the title list leads to a press of its own, even when two entries name the same
// window.
TEST_F(KltDialogsTest, TitleListedTwicePressesTwiceInOnePass) {
    auto game = showDialogs("dialog-testee.exe", {{"Doppelt", 7}});
    auto helper = startHelper({"--process", "dialog-testee.exe", "--timeout", "60", "Doppelt", "Doppelt"});

    ASSERT_EQ(helper->wait(90s), 0);
    // The second press may find the dialog already ending from the first one;
    // an ending dialog reports no default button, so that press names button 1.
    Lines presses = helper->lines();
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0], pressLine("Doppelt", 7));
    EXPECT_TRUE(presses[1] == pressLine("Doppelt", 7) || presses[1] == pressLine("Doppelt", 1)) << presses[1];
    ASSERT_EQ(game->wait(30s), 0);
    // Whatever the second press names, the dialog must have ended with its default button from the
    // first one.
    EXPECT_EQ(game->lines().back(), "closed \"Doppelt\" 7");
}

TEST_F(KltDialogsTest, ExitsWithTwoWithoutTitlesAndWithOneWhenTheTimeRunsOut) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::chrono::milliseconds atLeast;
    };
    // Status 2 means that no title was left after the options, which is reported without waiting
    // for a timeout; status 1 means that the time ran out. In the rows with two timeouts, taking
    // the first one would give 600 seconds and a kill after 60, or an end before the 2 seconds are
    // over.
    const Case cases[] = {
        {{}, 2, 0ms},
        {{"--process", "dialog-testee.exe", "--timeout", "1"}, 2, 0ms},
        {{"--timeout", "0", "Nie"}, 1, 0ms},
        {{"--timeout", "keine Zahl", "Nie"}, 1, 0ms},
        {{"--timeout", "2", "--process", "dialog-testee.exe", "Nie"}, 1, 2000ms},
        // The last "--timeout" counts.
        {{"--timeout", "600", "--timeout", "0", "Nie"}, 1, 0ms},
        {{"--timeout", "0", "--timeout", "2", "Nie"}, 1, 2000ms},
        // Seconds × 1000 in 32 bits: 4294968 s wrap around to 704 ms.
        {{"--timeout", "4294968", "Nie"}, 1, 700ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Taken before the start, so the time Wine needs to come up is included. That is why only
        // a lower bound is checked.
        auto started = std::chrono::steady_clock::now();
        auto helper = startHelper(c.args);
        // The limit also catches a timeout that does not wrap around: 4294968 seconds would
        // outlast it, and the kill would give -1.
        EXPECT_EQ(helper->wait(60s), c.status);
        EXPECT_GE(std::chrono::steady_clock::now() - started, c.atLeast);
        EXPECT_EQ(helper->lines(), Lines{});
    }
}

}  // namespace
}  // namespace klt
