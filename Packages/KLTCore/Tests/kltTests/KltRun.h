#pragma once

#include "Support/TempFolder.h"

#include <sys/types.h>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace klt::test {

// What one run of the built klt gave.
struct KltResult {
    int status = -1;  // the exit status; -1 when it did not exit normally
    std::string output;  // standard output
    std::string errors;  // standard error
};

// A klt started with exactly the given environment in the given working
// folder, standard input from the null device, as the leader of a process
// group of its own, as a terminal's foreground job is. Waited for at the end.
class KltProcess {
public:
    // Standard output goes to a file, or into a pipe that the test reads.
    enum class Output { file, pipe };

    KltProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment, const std::filesystem::path& workingFolder,
               Output output = Output::file);
    ~KltProcess();
    KltProcess(const KltProcess&) = delete;
    KltProcess& operator=(const KltProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Standard output so far (with a pipe: what was read of it).
    std::string output() const;
    // With a pipe: reads it until a line starts with the text, the pipe ends
    // or 120 s pass; true when the line came.
    bool readUntil(const std::string& linePrefix);
    // With a pipe: closes its reading end, as a reader that exits does.
    void closeOutput();
    // Waits for the end.
    KltResult wait();
    // Whether it ends within the time; it is left to wait() either way.
    bool endsWithin(std::chrono::milliseconds time) const;

private:
    TempFolder streams_;
    pid_t pid_ = -1;
    int pipe_ = -1;
    std::string read_;
};

// Runs the built klt and waits for it.
KltResult runKlt(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                 const std::filesystem::path& workingFolder);

// Runs another build of klt (the one with the test catalog key) and waits for it.
KltResult runKlt(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment, const std::filesystem::path& workingFolder);

}  // namespace klt::test
