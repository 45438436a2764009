/*
 * Uses a QTextLayout only to find where the words break; each line is then cut from the flattened
 * string and elided by the font's metrics.
 */
#include "KaltrisApp/Screens/TextFit.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>

namespace klt {

QString fittedText(const QString& text, const QFont& font, int width, int maxLines) {
    QFontMetrics metrics(font);
    // A line break in the input counts as a space, so the result has no breaks but those added by
    // the join.
    QString flat = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < maxLines; line = layout.createLine()) {
        // The width decides how many words the line takes, so it must be set before the length is
        // read.
        line.setLineWidth(width);
        // The last line takes whatever is left.
        qsizetype length = lines.size() + 1 == maxLines ? -1 : line.textLength();
        QString part = flat.mid(line.textStart(), length).trimmed();
        lines << metrics.elidedText(part, Qt::ElideRight, width);
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

}  // namespace klt
