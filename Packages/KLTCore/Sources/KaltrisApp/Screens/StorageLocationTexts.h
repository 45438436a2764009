#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace klt {

// The texts of the storage-location settings.
namespace StorageLocationTexts {

// "12,3 GB frei", or empty when the free space is unknown.
QString freeValue(std::optional<std::int64_t> freeBytes);

// The status at the right of a library's row.
struct Status {
    QString text;
    bool orange = false;
    bool operator==(const Status&) const = default;
};
Status libraryStatus(bool available, std::optional<std::int64_t> freeBytes);

// The symbol of a library's row.
QString librarySymbol(bool available);

QString footer();

}  // namespace StorageLocationTexts

}  // namespace klt
