#pragma once

#include <QWidget>

class QPainter;

namespace klt {

// The spinning progress indicator: twelve spokes around a centre, the
// brightest one turning once a second while the widget is visible.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int diameter = 20, QWidget* parent = nullptr);

    // Spokes of this outer radius around `centre`, the brightest at `step` (0–11).
    static void paint(QPainter& painter, const QPointF& centre, double radius, int step, const QColor& colour);

    int step() const { return step_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int step_ = 0;
    int timer_ = 0;
};

}  // namespace klt
