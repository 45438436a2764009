#pragma once

#include <QAbstractButton>
#include <QPixmap>

#include <functional>

namespace klt {

// A round 38 × 38 toolbar button that draws its own glass circle around an
// icon; its title is the accessible name, its help the tooltip.
class CircleToolbarButton : public QAbstractButton {
    Q_OBJECT
public:
    CircleToolbarButton(const QString& title, const QString& help, std::function<void()> action,
                        QWidget* parent = nullptr);

    void setIcon(const QPixmap& icon);
    // An indeterminate spinner in place of the icon while busy.
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }

    QSize sizeHint() const override { return {38, 38}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void timerEvent(QTimerEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap icon_;
    bool busy_ = false;
    bool hovered_ = false;
    int spinnerTimer_ = 0;
    int spinnerStep_ = 0;
};

}  // namespace klt
