/*
 * Compares two scans of a prefix, one at construction and one at the end, to find the processes
 * that came in between. The object must be created before the command starts anything, and the
 * session has to outlive it because only a reference is kept.
 */
#include "klt/StartedWine.h"

#include "Platform/ProcessList.h"
#include "RuntimeKit/Sessions/ProcessScanner.h"

#include <vector>

namespace klt {

StartedWine::StartedWine(const GameSession& session) : session_(session) {
    for (const ProcessScanner::Info& process : ProcessScanner::processes(session.layout().prefix()))
        before_.insert(process.pid);
}

void StartedWine::end() const {
    std::vector<pid_t> started;
    for (const ProcessScanner::Info& process : ProcessScanner::processes(session_.layout().prefix()))
        if (!before_.contains(process.pid))
            started.push_back(process.pid);
    if (started.empty())
        return;
    // If 100 ran before and 100 and 205 run now, this is skipped and only 205 is ended below.
    if (before_.empty()) {
        try {
            session_.killAll();
            return;
        } catch (const Error&) {
            // Without a usable engine there is no wineserver to ask; end them one by one.
        }
    }
    for (const pid_t pid : started)
        ProcessList::kill(pid);
}

}  // namespace klt
