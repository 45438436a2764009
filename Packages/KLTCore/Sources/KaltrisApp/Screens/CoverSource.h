#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace klt {

// The web address a cover image is loaded from, or none for the placeholder:
// only addresses whose scheme, as written, begins with "http" load; file,
// data and relative addresses never do.
std::optional<QUrl> coverSource(const std::optional<QString>& source);

}  // namespace klt
