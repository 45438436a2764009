/*
 * Starts the running test executable a second time as a child process, pointed at a private X
 * server.
 */
#include "XvfbRerun.h"

#include "Platform/ChildProcess.h"
#include "Platform/ProcessEnvironment.h"
#include "Support/Xvfb.h"

#include <QCoreApplication>

namespace klt::test {

int rerunOnXvfb(const std::string& filter, const std::filesystem::path& log) {
    // Lives until the function returns, so the server outlasts the child that wait() waits for.
    Xvfb server("1600x1000x24", log);
    ChildProcess::Options options;
    options.executable = QCoreApplication::applicationFilePath().toStdString();
    options.arguments = {"--gtest_filter=" + filter};
    options.environment = ProcessEnvironment::current();
    // Set after copying the environment, because main keeps a platform that is already set,
    // including an inherited "offscreen".
    options.environment["QT_QPA_PLATFORM"] = "xcb";
    options.environment["DISPLAY"] = server.display();
    return ChildProcess::start(options).wait();
}

}  // namespace klt::test
