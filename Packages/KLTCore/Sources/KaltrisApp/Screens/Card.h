#pragma once

#include <QWidget>

namespace klt {

// A titled panel of the game page: a headline with its symbol above the
// content, on the card fill with a faint rim.
class Card : public QWidget {
    Q_OBJECT
public:
    Card(const QString& title, const QString& symbol, QWidget* content, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace klt
