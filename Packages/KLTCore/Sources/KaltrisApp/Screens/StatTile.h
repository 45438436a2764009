#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace klt {

// One live value while the game runs: a tinted caption with its symbol over
// the value in large monospaced digits, on the card fill without a rim.
class StatTile : public QWidget {
    Q_OBJECT
public:
    StatTile(const QString& title, const QString& value, const QString& symbol, const QColor& tint,
             QWidget* parent = nullptr);

    void setValue(const QString& value);
    QLabel* valueLabel() const { return value_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* value_ = nullptr;
};

}  // namespace klt
