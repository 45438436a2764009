#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace klt {

// The log of a game's current or last action, 760 × 480: the lines in a
// monospaced, selectable area that follows the newest line, or a note while
// there are none. "Schließen" and Escape close it.
class LogSheet : public QDialog {
    Q_OBJECT
public:
    explicit LogSheet(QWidget* parent = nullptr);

    // The whole log, oldest first; shown as plain text.
    void setLines(const QStringList& lines);

    QPlainTextEdit* logArea() const { return area_; }
    QLabel* emptyNote() const { return empty_; }
    QPushButton* closeButton() const { return close_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scrollToNewest();

    QStringList lines_;
    QPlainTextEdit* area_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace klt
