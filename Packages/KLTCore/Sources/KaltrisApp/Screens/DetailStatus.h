#pragma once

#include "KaltrisApp/Screens/DetailFacts.h"

#include <QString>

#include <optional>

namespace klt {

// The status block beside the primary button: a title and an optional detail line.
namespace DetailStatus {

QString title(const GamePhase::Phase& phase, const std::optional<QString>& activityTitle);

// `profileTitle` is the chosen graphics profile's title (shown when ready),
// `lastLogLine` the newest log line (shown while stopping).
std::optional<QString> detail(const DetailFacts& facts, const std::optional<QString>& profileTitle,
                              const std::optional<QString>& lastLogLine);

// A download fraction as a whole percentage, cut toward zero: 0.456 gives "45".
QString percent(double fraction);

}  // namespace DetailStatus

}  // namespace klt
