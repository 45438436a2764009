#pragma once

#include "KaltrisApp/Screens/TextStyle.h"

#include <QLabel>

namespace klt {

// A plain-text label that shows as much of its text as fits: wrapped into at
// most `maxLines` lines, the last one ending in "…" when text is left over.
// The full text is its tooltip while it is shortened.
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    ElidingLabel(const QString& text, TextStyle::Style style, TextStyle::Tone tone = TextStyle::Primary,
                 int maxLines = 1, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return fullText_; }
    void setFont(const QFont& font);
    // Where a one-line text is shortened; the end unless set.
    void setElideMode(Qt::TextElideMode mode);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maxLines_ > 1; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QString fullText_;
    int maxLines_;
    Qt::TextElideMode elideMode_ = Qt::ElideRight;
    bool sized_ = false;  // until laid out, the full text stands
};

}  // namespace klt
