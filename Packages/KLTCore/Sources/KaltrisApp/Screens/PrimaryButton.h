#pragma once

#include "KaltrisApp/Screens/PrimaryButtonRule.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace klt {

class Spinner;

// The primary control at the left of the game page's action bar: a status
// label, a busy view or an action button, as the phase's spec says.
class PrimaryButton : public QWidget {
    Q_OBJECT
public:
    explicit PrimaryButton(QWidget* parent = nullptr);

    void setSpec(const PrimaryButtonSpec& spec);
    Spinner* spinner() const { return spinner_; }
    const PrimaryButtonSpec& spec() const { return spec_; }

    // The button while the look is an action button, else hidden.
    QPushButton* button() const { return button_; }
    QLabel* label() const { return text_; }

signals:
    void triggered(PrimaryButtonSpec::Action action);

private:
    PrimaryButtonSpec spec_;
    QPushButton* button_ = nullptr;
    QWidget* status_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
    Spinner* spinner_ = nullptr;
};

}  // namespace klt
