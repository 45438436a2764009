// klt: one command per run, its lines on standard output, a failure as
// "Fehler: …" on standard error with exit status 1.
#include "Platform/InterruptSignals.h"
#include "klt/CommandLine.h"
#include "klt/Dispatch.h"
#include "klt/Terminal.h"
#include "klt/Usage.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Every line reaches a pipe as soon as it is complete.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    // A reader that went away (`klt launch … | tee log`, Ctrl+C) must not end
    // klt before it has cleaned up; the failed write is simply dropped.
    std::signal(SIGPIPE, SIG_IGN);
    // Before any thread starts, so that only the main thread reads them.
    klt::InterruptSignals::block();

    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        klt::Terminal::print(klt::usage());
        std::exit(0);
    }
    const std::string command = arguments.front();
    arguments.erase(arguments.begin());
    klt::CommandLine line = klt::CommandLine::parse(std::move(arguments));
    try {
        klt::Dispatch::run(command, line);
    } catch (const std::exception& error) {
        klt::Terminal::fail(error.what());
    }
    std::exit(0);
}
