#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// The text styles of the screens, and labels in them. Every label shows its
// text as plain text: titles, log lines and errors come from outside and are
// never read as rich text.
namespace klt::TextStyle {

enum Style { LargeTitle, Title2, Title3, Headline, Body, Callout, Subheadline, Caption };
enum Tone { Primary, Secondary };

QFont font(Style style);
QLabel* label(const QString& text, Style style, Tone tone = Primary, QWidget* parent = nullptr);
// A label's tone as its text colour; used when a label is made elsewhere.
void setTone(QWidget* widget, Tone tone);

}  // namespace klt::TextStyle
