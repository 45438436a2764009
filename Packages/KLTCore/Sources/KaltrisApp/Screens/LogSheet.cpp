/*
 * Shows a game's log lines in a read-only text area, or a note in its place while there are none.
 * On each change the whole list is read from the game and passed to `showLines`, which compares it
 * with the lines shown last and appends where it can instead of setting the text anew. The view
 * then moves to the end.
 */
#include "KaltrisApp/Screens/LogSheet.h"

#include "KaltrisApp/Model/GameItem.h"
#include "KaltrisApp/Screens/Clickable.h"
#include "KaltrisApp/Screens/SymbolImage.h"
#include "KaltrisApp/Screens/TextStyle.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace klt {

namespace {

QHBoxLayout* header(QPushButton* close) {
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(symbolImage(QStringLiteral("text.alignleft"), 18, Qt::white));
    row->addWidget(icon);
    QFont font = TextStyle::font(TextStyle::Title3);
    font.setWeight(QFont::DemiBold);
    QLabel* title = TextStyle::label(QObject::tr("Protokoll"), TextStyle::Title3);
    title->setFont(font);
    row->addWidget(title);
    row->addStretch(1);
    row->addWidget(close);
    return row;
}

}  // namespace

LogSheet::LogSheet(GameItem* game, QWidget* parent) : QDialog(parent) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Protokoll"));
    setFixedSize(760, 480);
    close_ = new QPushButton(tr("Schließen"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Return would then close
    // the sheet.
    close_->setAutoDefault(false);
    clickable(close_);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addLayout(header(close_));

    empty_ = TextStyle::label(tr("Noch keine Einträge in dieser Sitzung."), TextStyle::Body, TextStyle::Secondary);
    empty_->setContentsMargins(12, 12, 12, 12);
    empty_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    empty_->setStyleSheet(QStringLiteral("QLabel { background: rgba(0, 0, 0, 102); border-radius: 10px; }"));
    column->addWidget(empty_, 1);

    area_ = new QPlainTextEdit;
    area_->setReadOnly(true);
    area_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    area_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font brings its own size; this takes over the caption's, which must
    // therefore be set in pixels, as `pixelSize()` is -1 for a font sized in points.
    mono.setPixelSize(TextStyle::font(TextStyle::Caption).pixelSize());
    area_->setFont(mono);
    area_->setFrameShape(QFrame::NoFrame);
    area_->document()->setDocumentMargin(12);
    area_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgba(0, 0, 0, 102); border-radius: 10px; }"));
    column->addWidget(area_, 1);
    // Note and area have the same stretch and only one of them is visible at a time, so the
    // visible one gets all the room under the header.
    area_->setVisible(false);

    auto follow = [this, game] {
        QStringList lines;
        for (const std::string& line : game->logLines()) {
            lines.push_back(QString::fromStdString(line));
        }
        showLines(lines);
    };
    connect(game, &GameItem::logLinesChanged, this, follow);
    // Shows the lines that were logged before the sheet existed, for which no signal comes.
    follow();
}

void LogSheet::showLines(const QStringList& lines) {
    // True when the new list is longer and starts with the old one: from {a, b} to {a, b, c} only
    // c is appended, while {b, c} replaces the text. The size test must come before `std::equal`,
    // which reads as many new lines as there are old ones. A first filling also goes through
    // `setPlainText`, and an equal list leaves the text alone.
    bool appended =
        !lines_.isEmpty() && lines.size() > lines_.size() && std::equal(lines_.begin(), lines_.end(), lines.begin());
    if (appended) {
        for (qsizetype index = lines_.size(); index < lines.size(); ++index) {
            area_->appendPlainText(lines[index]);
        }
    } else if (lines != lines_) {
        area_->setPlainText(lines.join(QLatin1Char('\n')));
    }
    lines_ = lines;
    empty_->setVisible(lines_.isEmpty());
    area_->setVisible(!lines_.isEmpty());
    scrollToNewest();
}

void LogSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Lines set before the sheet was shown were scrolled without its final layout, so the end is
    // sought again now.
    scrollToNewest();
}

void LogSheet::scrollToNewest() {
    QScrollBar* bar = area_->verticalScrollBar();
    bar->setValue(bar->maximum());
}

}  // namespace klt
