#pragma once

#include <QWidget>

class QLabel;

namespace klt {

// One label and value row inside a card: the label in the secondary colour,
// at least 16 points of room, the value right-aligned, wrapping and selectable.
class InfoRow : public QWidget {
    Q_OBJECT
public:
    InfoRow(const QString& label, const QString& value, QWidget* parent = nullptr);

    void setValue(const QString& value);
    QLabel* valueLabel() const { return value_; }

private:
    QLabel* value_ = nullptr;
};

}  // namespace klt
