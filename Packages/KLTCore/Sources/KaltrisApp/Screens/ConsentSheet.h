#pragma once

#include <QDialog>

#include <functional>

class QPushButton;

namespace klt {

// The licence question of a component install, window-modal over the library
// window, 680 × 560. Only its two buttons answer ("Ablehnen" false,
// "Zustimmen und laden" true); no key agrees, so a stray Return during an
// install gives no consent, and neither Escape nor the window's close button
// dismiss it. It closes nothing itself: whoever shows it closes it once the
// answer is taken.
class ConsentSheet : public QDialog {
    Q_OBJECT
public:
    ConsentSheet(const QString& componentID, const QString& componentLicense, const QString& licenseText,
                 std::function<void(bool)> answer, QWidget* parent = nullptr);

    QPushButton* declineButton() const { return decline_; }
    QPushButton* agreeButton() const { return agree_; }

    // Closes the sheet for good, once its request is answered.
    void finish();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}

private:
    std::function<void(bool)> answer_;
    QPushButton* decline_ = nullptr;
    QPushButton* agree_ = nullptr;
    bool finished_ = false;
};

}  // namespace klt
