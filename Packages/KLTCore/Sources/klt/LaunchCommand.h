#pragma once

#include "RuntimeKit/Sessions/GameSession.h"
#include "RuntimeKit/Sessions/SessionMonitor.h"
#include "klt/CommandLine.h"

#include <string>

// `klt launch <spiel> [--keep-steam] [--interval <s>]`: one watched play session.
namespace klt::LaunchCommand {

// Runs the session's launcher on a worker, printing each state and sample,
// and the session folder at the end. SIGINT and SIGTERM, blocked since
// start-up, are read by the calling thread: each prints "Beende Sitzung …"
// and asks the launcher to stop, which then shuts the prefix down.
void run(const CommandLine& line, const GameSession& session);

// "  min   3     512 MB  CPU   12 %  " followed by the log hits, each
// "<name>=<count>", sorted as texts and joined by blanks.
std::string sampleLine(const SessionMonitor::Sample& sample);

}  // namespace klt::LaunchCommand
