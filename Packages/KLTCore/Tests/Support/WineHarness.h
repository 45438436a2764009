#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace klt::test {

// Real Wine for tests: an engine folder made from the system's Wine (its
// loader and server copied into lib/wine, the library and share folders
// linked, bin/wine and bin/wineserver as scripts), one prefix made with
// `wineboot -i`, and an X server (Xvfb) for windows.
//
// Everything lives in the build folder and is shared by every test process of
// that build: the engine and the prefix are made once, under a lock, and kept
// for later runs. Each test process that uses the harness counts as a user
// until it exits; the last one to leave stops the prefix (wineserver -k) and
// the X server, so no process is left behind. Tests running at the same time
// share the prefix, so each should use programs and files of its own names.
class WineHarness {
public:
    // The harness of this build folder, made ready on first use (the first
    // prefix takes about 20 s). Fails the calling test when Wine is missing.
    static WineHarness& shared();

    const std::filesystem::path& engine() const { return engine_; }  // holds bin/wine, bin/wineserver
    std::filesystem::path wine() const { return engine_ / "bin/wine"; }
    std::filesystem::path wineserver() const { return engine_ / "bin/wineserver"; }
    const std::filesystem::path& container() const { return container_; }  // the prefix's parent
    const std::filesystem::path& prefix() const { return prefix_; }
    std::filesystem::path driveC() const { return prefix_ / "drive_c"; }
    const std::string& display() const { return display_; }  // ":N"

    // The environment of a Wine process of the prefix: WINEPREFIX, HOME, USER
    // ("crossover"), PATH, LANG, DISPLAY and WINEDEBUG=-all.
    std::map<std::string, std::string> environment() const;

    // Builds a Windows program from C source with mingw-w64 (cached by
    // source and flags) and returns the .exe. Flags such as "-mwindows" or
    // "-luser32" go to the compiler.
    std::filesystem::path buildProgram(const std::string& name, const std::string& source,
                                       const std::vector<std::string>& flags = {}) const;

    // Copies a built program into drive C at a relative Windows-style place
    // ("Games/Probe/probe.exe") and returns its Unix path.
    std::filesystem::path install(const std::filesystem::path& program, const std::filesystem::path& place) const;

    // "C:\Games\Probe\probe.exe" for a path inside drive C.
    std::string windowsPath(const std::filesystem::path& path) const;

    // A prefix of the test's own at container/prefix, for tests that stop or
    // kill everything in their prefix: a copy of the freshly booted prefix,
    // made in well under a second (system files are hard-linked where the
    // file system allows). Its processes run under a Wine server of their own.
    std::filesystem::path copyPrefix(const std::filesystem::path& container) const;

    // Stops every process of a prefix (wineserver -k, wherever its server's
    // socket is) and waits until no process with that WINEPREFIX is left,
    // killing what remains after 15 s. Call it for a copied prefix before its
    // folder goes away, best through a PrefixStop.
    void stopPrefix(const std::filesystem::path& prefix) const;

    // environment() for another prefix.
    std::map<std::string, std::string> environment(const std::filesystem::path& prefix) const;

    WineHarness(const WineHarness&) = delete;
    WineHarness& operator=(const WineHarness&) = delete;
    ~WineHarness();

private:
    WineHarness();
    void makeEngine() const;
    void makePrefix() const;
    void startDisplay();

    std::filesystem::path root_, engine_, container_, prefix_;
    std::string display_;
    int setupLock_ = -1;
    int usersLock_ = -1;
};

// Stops a prefix when it goes out of scope, so that a test that fails half-way
// leaves nothing of it running.
class PrefixStop {
public:
    PrefixStop(const WineHarness& wine, std::filesystem::path prefix) : wine_(wine), prefix_(std::move(prefix)) {}
    ~PrefixStop() { wine_.stopPrefix(prefix_); }
    PrefixStop(const PrefixStop&) = delete;
    PrefixStop& operator=(const PrefixStop&) = delete;

private:
    const WineHarness& wine_;
    std::filesystem::path prefix_;
};

}  // namespace klt::test
