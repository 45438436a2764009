#pragma once

#include "KaltrisApp/Screens/StatusBadgeLook.h"

#include <QWidget>

namespace klt {

// A phase's words on a coloured capsule, in white, with its symbol.
class StatusBadge : public QWidget {
    Q_OBJECT
public:
    explicit StatusBadge(QWidget* parent = nullptr);

    void setLook(const StatusBadgeLook& look);
    const StatusBadgeLook& look() const { return look_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StatusBadgeLook look_;
};

}  // namespace klt
