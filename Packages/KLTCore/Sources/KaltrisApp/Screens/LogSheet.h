#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace klt {

class GameItem;

// The log of a game's current or last action, 760 × 480: the lines in a
// monospaced, selectable area that follows the newest line, or a note while
// there are none. "Schließen" and Escape close it. It follows the game's log
// while it is open.
class LogSheet : public QDialog {
    Q_OBJECT
public:
    explicit LogSheet(GameItem* game, QWidget* parent = nullptr);

    QPlainTextEdit* logArea() const { return area_; }
    QLabel* emptyNote() const { return empty_; }
    QPushButton* closeButton() const { return close_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showLines(const QStringList& lines);
    void scrollToNewest();

    QStringList lines_;
    QPlainTextEdit* area_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace klt
