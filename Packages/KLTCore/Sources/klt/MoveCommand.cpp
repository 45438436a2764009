/*
 * Moves a game's files to a library or back and prints how far the copy is. The target is resolved
 * before the move begins, so an unknown name fails with nothing moved. The session then reports
 * its progress to a callback, where one ticker, kept for the whole move, decides which reports
 * become a line.
 */
#include "klt/MoveCommand.h"

#include "KLTFoundation/Text.h"
#include "RuntimeKit/Stores/GameLibraries.h"
#include "klt/Terminal.h"

#include <algorithm>
#include <chrono>

namespace klt::MoveCommand {

void run(const GameSession& session, const std::optional<std::string>& to, std::stop_token stop) {
    const std::optional<ExternalLibrary> library = target(GameLibraries::load(session.dataRoot()), to);
    Ticker ticker;
    // A steady clock, so that a change of the system time cannot distort the rate.
    const auto start = std::chrono::steady_clock::now();
    session.moveGame(
        library,
        [&](const MoveProgress& progress) {
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            if (const std::optional<std::string> line = ticker.line(progress, elapsed.count()))
                Terminal::print(*line);
        },
        stop);
}

std::optional<ExternalLibrary> target(const std::vector<ExternalLibrary>& libraries,
                                      const std::optional<std::string>& to) {
    if (!to)
        return libraries.empty() ? std::nullopt : std::optional(libraries.front());
    // Tested before the libraries, so a library named "mac" can be reached only by its id or by
    // leaving the value out.
    if (*to == "mac")
        return std::nullopt;
    const auto found = std::ranges::find_if(
        libraries, [&](const ExternalLibrary& library) { return library.id == *to || library.name == *to; });
    if (found == libraries.end())
        throw GameSession::SessionError("Speicherort „" + *to + "“ unbekannt (klt library list)");
    return *found;
}

std::optional<std::string> Ticker::line(const MoveProgress& progress, double seconds) {
    const double total = double(progress.total);
    // A total of zero counts as finished, which avoids the division, and a copied amount above the
    // total is held at 100 %.
    const double fraction = total < 1 ? 1 : std::min(double(progress.copied) / total, 1.0);
    // With 37 of 100 bytes copied, 0.37 * 20 is 7.4, so this is step 7, which covers 35 % up to
    // just under 40 %.
    const int step = total < 1 ? 20 : fraction < 0 ? 0 : int(fraction * 20);
    // The stored step starts at -1, so the first report gives a line even at 0 %.
    if (step == last_)
        return std::nullopt;
    last_ = step;
    const double percent = fraction < 0 ? 0 : fraction * 100;
    std::string shown = Text::fixed(percent, 0);
    // Pads to three places, so that 5, 37 and 100 line up.
    shown.insert(0, shown.size() < 3 ? 3 - shown.size() : 0, ' ');
    // The average since the start, not the current speed: 500,000,000 bytes after 2 seconds give
    // 250 MB/s. The lower bound of 0.1 seconds prevents a division by zero in the first moment.
    const double rate = double(progress.copied) / std::max(seconds, 0.1) / 1'000'000;
    return "  " + shown + " %  " + Text::fixed(rate, 0) + " MB/s";
}

}  // namespace klt::MoveCommand
