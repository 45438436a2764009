#pragma once

#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace klt {

// The orange memory warning above the library grid and on the game page: a
// headline and one line per warning of the memory check. Without warnings it
// is hidden and takes no room.
class MemoryBanner : public QWidget {
    Q_OBJECT
public:
    explicit MemoryBanner(QWidget* parent = nullptr);

    void setWarnings(const QStringList& warnings);
    const QStringList& warnings() const { return warnings_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList warnings_;
    QVBoxLayout* lines_ = nullptr;
};

}  // namespace klt
