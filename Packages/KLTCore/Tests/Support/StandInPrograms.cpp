/*
 * Supplies C sources as strings and has the harness compile them into the programs a launch finds
 * in place of Steam and a game. Both sources begin with the shared startGame text, which brings in
 * windows.h and the function that starts the game.
 */
#include "Support/StandInPrograms.h"

namespace klt::test::StandInPrograms {

namespace {

// Starts C:\Game\game.exe without waiting for it.
const std::string startGame = R"(
#include <windows.h>
static void startGame(void) {
    STARTUPINFOA start = {sizeof start};
    PROCESS_INFORMATION process;
    char command[] = "C:\\Game\\game.exe";
    if (CreateProcessA(0, command, 0, 0, FALSE, 0, 0, 0, &start, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}
)";

}  // namespace

// The process started with "-shutdown" only creates the stop file and exits. The running one polls
// every 100 ms, and its successful delete both detects the request and uses it up.
std::string steam() {
    return startGame + R"(
#include <string.h>
int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "-shutdown") == 0) {
        CloseHandle(CreateFileA("C:\\klt-launcher-steam-stop", GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0));
        return 0;
    }
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "-applaunch") == 0)
            startGame();
    for (;;) {
        Sleep(100);
        if (DeleteFileA("C:\\klt-launcher-steam-stop")) return 0;
    }
}
)";
}

// CREATE_NEW fails when the marker exists, so only the run that creates it starts another: two
// runs of 4 s each, one after the other.
std::string relaunchingGame() {
    return startGame + R"(
int main(void) {
    Sleep(4000);
    HANDLE marker = CreateFileA("C:\\klt-launcher-came-back", GENERIC_WRITE, 0, 0, CREATE_NEW, 0, 0);
    if (marker != INVALID_HANDLE_VALUE) {
        CloseHandle(marker);
        startGame();
    }
    return 0;
}
)";
}

void install(const WineHarness& wine, const std::filesystem::path& steamExe, const std::filesystem::path& gameExe,
             const std::string& gameSource) {
    // copy_file() does not overwrite here, so it throws if either program is already in place.
    std::filesystem::create_directories(steamExe.parent_path());
    std::filesystem::copy_file(wine.buildProgram("klt-stand-in-steam", steam()), steamExe);
    std::filesystem::create_directories(gameExe.parent_path());
    std::filesystem::copy_file(wine.buildProgram("klt-stand-in-game", gameSource), gameExe);
}

}  // namespace klt::test::StandInPrograms
