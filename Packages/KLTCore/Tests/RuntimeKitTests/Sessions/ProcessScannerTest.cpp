/*
 * Checks how running processes are read, matched to a Wine prefix and found by their Windows
 * program name. Most cases need no Wine: a copy of sleep is started under a chosen path, argument
 * 0 and environment, and the test waits for the exec before it scans. The last test repeats the
 * search with a real Windows program and its Wine server. Children must be started, awaited,
 * scanned and then killed in that order, since a scan during startup would still see bash.
 */
#include "RuntimeKit/Sessions/ProcessScanner.h"

#include "KLTFoundation/ProcessRunner.h"
#include "Support/TempFolder.h"
#include "Support/WineHarness.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <thread>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool listed(const std::vector<ProcessScanner::Info>& processes, pid_t pid) {
    return std::any_of(processes.begin(), processes.end(), [&](const auto& info) { return info.pid == pid; });
}

// A copy of sleep at `program`, started with `first` as its argument 0.
ChildProcess sleeper(const fs::path& program, const std::string& first, const ProcessRunner::Environment& environment) {
    // The copy gives the process an executable path of its own, which decides in some cases
    // whether it belongs to a prefix.
    fs::create_directories(program.parent_path());
    fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
    // After -c and the script, bash takes first as $0 and program as $1. The exec replaces bash
    // without a new process, so the child's PID is that of the sleeping program, which ends by
    // itself after 30 seconds.
    return ChildProcess::start(
        {"/bin/bash", {"-c", "exec -a \"$0\" \"$1\" 30", first, program.string()}, environment, {}, -1});
}

// Waits until bash has become the program and its arguments are in place.
void awaitExec(const ChildProcess& child, const fs::path& program) {
    // Tries for about 3 seconds, 300 times 10 ms, then returns without an error, so a late start
    // shows up in the caller's checks. Bash itself has five arguments and the program has two,
    // "C:\\probe.exe" and "30" for example.
    for (int i = 0; i < 300; ++i) {
        auto info = ProcessScanner::info(child.pid());
        if (ProcessScanner::executablePath(child.pid()) == program.string() && info && info->arguments.size() == 2)
            return;
        std::this_thread::sleep_for(10ms);
    }
}

TEST(ProcessScannerTest, WindowsExeIsTheExeNameOfTheFirstArgument) {
    // Both slash kinds separate folders, the ending matches in any letter case, and the name keeps
    // its own spelling. A trailing backslash is ignored, so "C:\\Games\\game.exe\\" still gives
    // "game.exe". Other endings and an empty argument list give no name.
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> exe;
    } cases[] = {
        {{"C:\\Program Files\\Steam\\steam.exe", "-silent"}, "steam.exe"},
        {{"Z:\\Games\\Foo\\FooGame.EXE"}, "FooGame.EXE"},
        {{"Launcher.EXE"}, "Launcher.EXE"},
        {{"C:/mixed\\path/App.Exe"}, "App.Exe"},
        {{"/usr/bin/env"}, std::nullopt},
        {{"C:\\Games\\game.exe\\"}, "game.exe"},
        {{"C:\\Games\\readme.txt"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ((ProcessScanner::Info{1, c.arguments, {}}.windowsExe()), c.exe) << c.arguments.size();
}

TEST(ProcessScannerTest, InfoReadsArgumentsAndEnvironment) {
    test::TempFolder folder;
    ChildProcess child = sleeper(folder / "bin/probe", "C:\\probe.exe", {{"A", "x=y"}, {"WINEPREFIX", "/p"}});
    awaitExec(child, folder / "bin/probe");
    auto info = ProcessScanner::info(child.pid());
    // Fatal, because info is dereferenced from here on.
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->pid, child.pid());
    EXPECT_EQ(info->arguments, (std::vector<std::string>{"C:\\probe.exe", "30"}));
    EXPECT_EQ(info->environment.at("A"), "x=y");  // split at the first "="
    EXPECT_EQ(info->environment.at("WINEPREFIX"), "/p");
    EXPECT_TRUE(ProcessScanner::isAlive(child.pid()));
    child.kill();
    // Killed but not reaped yet: a zombie, which no longer counts as alive.
    std::string stat = "/proc/" + std::to_string(child.pid()) + "/stat";
    // The state letter follows the program name in parentheses, as in "(probe) Z ". Without this
    // wait, isAlive could be asked before the kill has taken effect.
    for (int i = 0; i < 300 && test::readFile(stat).find(") Z ") == std::string::npos; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(ProcessScanner::isAlive(child.pid()));
    // Reaping removes the process entry, so from here info has nothing to read.
    child.wait();
    EXPECT_FALSE(ProcessScanner::info(child.pid()).has_value());
    EXPECT_FALSE(ProcessScanner::isAlive(child.pid()));
    EXPECT_TRUE(ProcessScanner::isAlive(::getpid()));
}

TEST(ProcessScannerTest, BelongingFollowsContainerAndWinePrefix) {
    test::TempFolder folder;
    const fs::path container = folder / "Games/demo", prefix = container / "prefix";
    // Shares the leading text "Games/demo" with the container, so comparing paths as plain text
    // instead of by component would wrongly match it.
    const fs::path other = folder / "Games/demo-alt";
    fs::create_directories(prefix);
    const ProcessRunner::Environment none;
    auto inPrefix = [](const std::string& value) { return ProcessRunner::Environment{{"WINEPREFIX", value}}; };

    // A program belongs if it lies in the container, the parent folder of the prefix, or if its
    // WINEPREFIX names the prefix once the path is normalized: "demo/./x/../prefix" equals
    // "demo/prefix". A program in a system folder stays out even with the right WINEPREFIX.
    struct Case {
        const char* what;
        fs::path program;
        ProcessRunner::Environment environment;
        bool belongs;
    } cases[] = {
        {"host bundle in the container", container / "GameHost/Demo.app/host", none, true},
        {"engine with the prefix", folder / "engine/wine64", inPrefix(prefix.string()), true},
        {"trailing slash", folder / "engine/wine64-b", inPrefix(prefix.string() + "/"), true},
        {"dot components", folder / "engine/wine64-c", inPrefix((container / "./x/../prefix").string()), true},
        {"other prefix", folder / "engine/wine64-d", inPrefix((other / "prefix").string()), false},
        {"other container with a longer name", other / "bin/wine64", none, false},
        {"no WINEPREFIX", folder / "engine/wine64-e", none, false},
        {"system program", "/bin/sleep", inPrefix(prefix.string()), false},
    };
    // Filled in the order of cases, so index i means the same entry in both.
    std::vector<ChildProcess> children;
    for (const Case& c : cases) {
        // Started directly, since sleeper would try to copy /bin/sleep onto itself.
        if (c.program == "/bin/sleep")
            children.push_back(ChildProcess::start({"/bin/sleep", {"30"}, c.environment, {}, -1}));
        else
            children.push_back(sleeper(c.program, "C:\\Games\\demo.exe", c.environment));
    }
    // A second loop, so that all children start up at the same time instead of one after another.
    for (std::size_t i = 0; i < children.size(); ++i)
        if (cases[i].program != "/bin/sleep")
            awaitExec(children[i], cases[i].program);

    auto processes = ProcessScanner::processes(prefix);
    for (std::size_t i = 0; i < children.size(); ++i)
        EXPECT_EQ(listed(processes, children[i].pid()), cases[i].belongs) << cases[i].what;
    EXPECT_TRUE(std::is_sorted(processes.begin(), processes.end(), [](auto& a, auto& b) { return a.pid < b.pid; }));
    EXPECT_EQ(ProcessScanner::processes(prefix.string() + "/").size(), processes.size());
    // Every sleeper has demo.exe as argument 0, so the search by name must return all the
    // processes that belong. The name matches in any letter case but needs its ending, so "demo"
    // finds nothing.
    EXPECT_EQ(ProcessScanner::find("DEMO.EXE", prefix).size(), processes.size());
    EXPECT_TRUE(ProcessScanner::find("demo", prefix).empty());
    for (ChildProcess& child : children)
        child.kill();
}

// Real Wine: a test program runs through the engine's bin/wine, in a prefix of
// the test's own so that no other suite restarts its Wine server meanwhile.
TEST(ProcessScannerTest, FindsAWineProgramByItsWindowsName) {
    auto& wine = test::WineHarness::shared();
    // The program sleeps for the milliseconds in its first argument, so "60000" below keeps it
    // running for a minute unless it is killed.
    fs::path program = wine.buildProgram("scanner-probe", R"(
#include <windows.h>
#include <stdlib.h>
int main(int argc, char** argv) { Sleep(argc > 1 ? atoi(argv[1]) : 0); return 0; }
)");
    test::TempFolder folder;
    fs::path container = folder / "game";
    fs::path prefix = wine.copyPrefix(container);
    test::PrefixStop stop(wine, prefix);
    fs::create_directories(prefix / "drive_c/Games/Probe");
    // The mixed spelling of the copy shows that the search ignores letter case while windowsExe
    // returns the name as it was started.
    fs::copy_file(program, prefix / "drive_c/Games/Probe/Scanner-Probe.exe");
    const std::string windowsPath = "C:\\Games\\Probe\\Scanner-Probe.exe";
    auto environment = wine.environment(prefix);

    ChildProcess game =
        ProcessRunner().spawn(wine.wine(), {windowsPath, "60000"}, environment, {}, folder / "wine.log");
    // A system program with the same WINEPREFIX never belongs to the game.
    ChildProcess system = ChildProcess::start({"/bin/sleep", {"30"}, environment, {}, -1});

    std::vector<ProcessScanner::Info> found;
    // Waits up to about 30 seconds for Wine to start, but gives up early once the game process has
    // ended.
    for (int i = 0; i < 300 && found.empty() && game.isRunning(); ++i) {
        std::this_thread::sleep_for(100ms);
        found = ProcessScanner::find("scanner-probe.EXE", prefix);
    }
    // Fatal, because found[0] is read below. The Wine log is printed on failure to show why the
    // program did not appear.
    ASSERT_EQ(found.size(), 1u) << test::readFile(folder / "wine.log");
    // The spawned process becomes the Windows program itself, so killing game later ends the
    // program and not just a starter.
    EXPECT_EQ(found[0].pid, game.pid());
    EXPECT_EQ(found[0].arguments, (std::vector<std::string>{windowsPath, "60000"}));
    EXPECT_EQ(found[0].windowsExe(), "Scanner-Probe.exe");
    EXPECT_EQ(found[0].environment.at("WINEPREFIX"), prefix.string());

    auto processes = ProcessScanner::processes(prefix);
    EXPECT_TRUE(listed(processes, game.pid()));
    EXPECT_FALSE(listed(processes, system.pid()));
    // The Wine server of the prefix belongs too, but names no Windows program.
    EXPECT_TRUE(std::any_of(processes.begin(), processes.end(), [](const auto& info) {
        return !info.windowsExe() && info.arguments[0].ends_with("wineserver64");
    }));
    // The exe file lies in this container too, yet the process carries another WINEPREFIX, so it
    // is not found for the sibling prefix. Neither this folder nor the next one exists, and both
    // give an empty result.
    EXPECT_TRUE(ProcessScanner::find("scanner-probe.exe", container / "other-prefix").empty());
    EXPECT_TRUE(ProcessScanner::processes(folder / "Games/x/prefix").empty());

    game.kill();
    system.kill();
    // The wait returns the signal that ended the process and reaps it, so the last search cannot
    // meet a leftover entry.
    EXPECT_EQ(game.wait(), SIGKILL);
    EXPECT_TRUE(ProcessScanner::find("scanner-probe.exe", prefix).empty());
}

}  // namespace
}  // namespace klt
