#pragma once

class QWidget;

namespace klt {

// The pointing hand while the pointer is over the widget. Qt sets and resets
// a widget's cursor on enter and leave, in the title bar area too, so the
// toolbar's variant is the same call.
void clickable(QWidget* widget);
void clickableInTitlebar(QWidget* widget);

}  // namespace klt
