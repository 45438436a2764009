#pragma once

#include <QWidget>

namespace klt {

// The strip behind the game page's back button. It is clear over the hero and
// fills with the page's top colour as the page scrolls, so that the hero's
// title passes under it rather than under the button.
class BackBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 70;

    explicit BackBar(QWidget* parent = nullptr);

    // 0 clear, 1 opaque.
    void setFill(double amount);
    double fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fill_ = 0;
};

}  // namespace klt
