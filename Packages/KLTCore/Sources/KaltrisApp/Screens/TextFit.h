#pragma once

#include <QFont>
#include <QString>

namespace klt {

// `text` broken at word boundaries into at most `maxLines` lines of `width`
// pixels, joined by "\n". A word wider than a line, and the last line when
// text is left over, end in "…", so that every line fits.
QString fittedText(const QString& text, const QFont& font, int width, int maxLines);

}  // namespace klt
