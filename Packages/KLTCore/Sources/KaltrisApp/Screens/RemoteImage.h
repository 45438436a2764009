#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace klt {

// A web image, scaled to fill the widget and clipped to its rounded corners,
// with a titled placeholder while it loads, when it fails, and when the
// address is not a web address. The load starts at the first paint, so a
// widget that never comes into view fetches nothing.
class RemoteImage : public QWidget {
    Q_OBJECT
public:
    explicit RemoteImage(QWidget* parent = nullptr);

    // A new address starts a new load.
    void setSource(const std::optional<QString>& source, const QString& placeholderTitle);
    void setCornerRadius(double radius);
    // A line along the inside edge of the rounded shape; transparent for none.
    void setBorder(const QColor& colour);

    bool hasImage() const { return !image_.isNull(); }
    bool loadStarted() const { return requested_; }
    const QString& placeholderTitle() const { return placeholderTitle_; }
    // The placeholder's title as drawn: wrapped into the area, ending in "…"
    // where it still does not fit.
    static QString placeholderText(const QString& title, const QFont& font, const QSize& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void requestImage();
    void paintPlaceholder(QPainter& painter);

    std::optional<QString> source_;
    QString placeholderTitle_;
    QImage image_;
    bool requested_ = false;
    double cornerRadius_ = 0;
    QColor border_ = Qt::transparent;
    QVariantAnimation* fade_ = nullptr;
};

}  // namespace klt
