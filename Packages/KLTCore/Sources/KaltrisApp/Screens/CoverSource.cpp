#include "KaltrisApp/Screens/CoverSource.h"

namespace klt {

std::optional<QUrl> coverSource(const std::optional<QString>& source) {
    if (!source) {
        return std::nullopt;
    }
    QUrl url(*source, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        return std::nullopt;
    }
    // The scheme as written: QUrl lowers it, the rule does not.
    if (!source->startsWith(QStringLiteral("http"))) {
        return std::nullopt;
    }
    return url;
}

}  // namespace klt
