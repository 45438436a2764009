/*
 * Takes readings of the process table and picks out the processes that belong to one Wine prefix.
 * snapshot() walks the process ids and keeps the path, arguments and environment of each process
 * it can read; matching() then filters those entries, first by a caller's test and then by
 * container folder or WINEPREFIX. The overloads without a snapshot take a fresh one per call, so
 * matching many games against one shared snapshot saves repeated scans. Nothing is kept between
 * calls.
 */
#include "RuntimeKit/Sessions/ProcessScanner.h"

#include "KLTFoundation/Text.h"
#include "KLTFoundation/UTF8.h"
#include "Platform/PathResolution.h"
#include "Platform/ProcessList.h"

#include <algorithm>

namespace klt::ProcessScanner {

namespace {

constexpr std::string_view systemLocations[] = {"/System/", "/usr/", "/Applications/"};

// Programs installed with the system never belong to a game.
bool isSystemProgram(const std::string& executable) {
    return std::any_of(std::begin(systemLocations), std::end(systemLocations),
                       [&](std::string_view location) { return executable.starts_with(location); });
}

// The last piece between slashes and backslashes; the whole text when there is none.
std::string lastPathPiece(const std::string& text) {
    // Empty pieces are skipped, so trailing separators do not matter: "C:\Foo\" gives "Foo". A
    // text of separators alone leaves no piece and comes back whole.
    std::string last, current;
    for (char c : text) {
        if (c == '\\' || c == '/') {
            if (!current.empty())
                last = std::move(current);
            // Also puts the string back into a known empty state after the move above.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        last = std::move(current);
    return last.empty() ? text : last;
}

bool isASCII(const std::string& text) {
    // The cast is needed where char is signed: bytes from 0x80 up would be negative there and pass
    // as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Names are nearly always ASCII, and a scan serves hundreds of games: only
// other names take the full Unicode comparison.
bool sameName(const std::string& lhs, const std::string& rhs) {
    if (!isASCII(lhs) || !isASCII(rhs))
        return Text::equalsIgnoringCase(lhs, rhs);
    // The sizes must be compared first, as this form of std::equal reads as many characters from
    // rhs as lhs has.
    return lhs.size() == rhs.size() && std::equal(lhs.begin(), lhs.end(), rhs.begin(),
                                                  [](char a, char b) { return asciiLower(a) == asciiLower(b); });
}

}  // namespace

std::optional<std::string> Info::windowsExe() const {
    if (arguments.empty())
        return std::nullopt;
    std::string name = lastPathPiece(arguments.front());
    // Only the test uses the lowercased copy; the name is returned as written.
    if (!Text::lowercased(name).ends_with(".exe"))
        return std::nullopt;
    return name;
}

std::vector<pid_t> allPIDs() {
    return ProcessList::pids();
}

std::optional<std::string> executablePath(pid_t pid) {
    std::optional<std::string> path = ProcessList::executablePath(pid);
    if (path)
        return UTF8::repaired(*path);
    return std::nullopt;
}

std::optional<Info> info(pid_t pid) {
    auto arguments = ProcessList::arguments(pid);
    // The environment is read only once the arguments were, so the single test below covers a
    // failure of either.
    auto environment = arguments ? ProcessList::environment(pid) : std::nullopt;
    if (!environment)
        return std::nullopt;
    Info result{pid, {}, {}};
    for (const std::string& argument : *arguments)
        result.arguments.push_back(UTF8::repaired(argument));
    for (const std::string& entry : *environment) {
        // Splits at the first "=", so "A=b=c" gives "A" the value "b=c". Entries without one are
        // dropped, and the last of a repeated name wins.
        std::size_t equals = entry.find('=');
        if (equals != std::string::npos)
            result.environment[UTF8::repaired(entry.substr(0, equals))] = UTF8::repaired(entry.substr(equals + 1));
    }
    return result;
}

// windowsExe must come from the member, since the parameter of the same name has been moved from
// by then. This relies on info being declared before windowsExe in Entry.
Snapshot::Entry::Entry(std::string executable, Info info)
    : executable(std::move(executable)), info(std::move(info)), windowsExe(this->info.windowsExe()) {}

Snapshot snapshot() {
    Snapshot result;
    for (pid_t pid : allPIDs()) {
        std::optional<std::string> executable = executablePath(pid);
        // Tested before info(), which spares reading the arguments and environment of system
        // programs.
        if (!executable || isSystemProgram(*executable))
            continue;
        std::optional<Info> process = info(pid);
        if (process)
            result.entries.emplace_back(std::move(*executable), std::move(*process));
    }
    return result;
}

namespace {

// The game's processes in the snapshot, of those that pass `wanted`.
template <class Wanted>
std::vector<Info> matching(const std::filesystem::path& prefix, const Snapshot& snapshot, Wanted wanted) {
    if (std::none_of(snapshot.entries.begin(), snapshot.entries.end(), wanted))
        return {};
    const std::string prefixPath = PathResolution::absoluteStandardized(prefix).string();
    // The closing slash keeps neighbours apart: for the prefix "/g/Foo/prefix" the container is
    // "/g/Foo/", which "/g/Foobar/x" does not start with.
    const std::string containerPath = std::filesystem::path(prefixPath).parent_path().string() + "/";
    std::vector<Info> result;
    for (const Snapshot::Entry& entry : snapshot.entries) {
        if (!wanted(entry))
            continue;
        bool belongs = entry.executable.starts_with(containerPath);
        if (!belongs) {
            // Catches programs that run for this prefix from an executable outside its container.
            auto winePrefix = entry.info.environment.find("WINEPREFIX");
            belongs = winePrefix != entry.info.environment.end() &&
                      PathResolution::absoluteStandardized(winePrefix->second) == prefixPath;
        }
        if (belongs)
            result.push_back(entry.info);
    }
    return result;
}

}  // namespace

std::vector<Info> processes(const std::filesystem::path& prefix, const Snapshot& snapshot) {
    return matching(prefix, snapshot, [](const Snapshot::Entry&) { return true; });
}

// The name test comes first: it is cheap, and most games of a snapshot run nothing.
std::vector<Info> find(const std::string& exeName, const std::filesystem::path& prefix, const Snapshot& snapshot) {
    return matching(prefix, snapshot, [&](const Snapshot::Entry& entry) {
        return entry.windowsExe && sameName(*entry.windowsExe, exeName);
    });
}

std::vector<Info> processes(const std::filesystem::path& prefix) {
    return processes(prefix, snapshot());
}

std::vector<Info> find(const std::string& exeName, const std::filesystem::path& prefix) {
    return find(exeName, prefix, snapshot());
}

bool isAlive(pid_t pid) {
    return ProcessList::isAlive(pid);
}

}  // namespace klt::ProcessScanner
