/*
 * Shows the library page: a toolbar on top and, below it, a scroll area with the title, error row,
 * memory banner and cover grid. The model is the only source of what is shown. Each of its change
 * signals leads to one show method, which reads the current value and passes it to a widget. The
 * toolbar buttons only start work on the model or call the settings callback, and results come
 * back through those same signals. Resizing picks a new cover layout for the space below the
 * toolbar.
 */
#include "KaltrisApp/Screens/LibraryGrid.h"

#include "KaltrisApp/Model/AppModel.h"
#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/CircleToolbarButton.h"
#include "KaltrisApp/Screens/CoverGrid.h"
#include "KaltrisApp/Screens/GameCard.h"
#include "KaltrisApp/Screens/MemoryBanner.h"
#include "KaltrisApp/Screens/SteamLogo.h"
#include "KaltrisApp/Screens/SymbolImage.h"
#include "KaltrisApp/Screens/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace klt {

namespace {

QStringList toStringList(const std::vector<std::string>& texts) {
    QStringList list;
    for (const std::string& text : texts) {
        list.push_back(QString::fromStdString(text));
    }
    return list;
}

}  // namespace

// The model must not be null, since it is connected to and read here without a check. The widgets
// are all built before the first show calls, which write to them.
LibraryGrid::LibraryGrid(AppModel* model, std::function<void(const std::string& id)> open,
                         std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    toolbar_ = toolbar(std::move(openSettings));
    page->addWidget(toolbar_);

    // The covers carry their own margin for growth and shadow, so the column
    // is inset by that much less, and the rows above it by that much more.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    constexpr int inset = GameCard::margin;
    constexpr int room = CoverGrid::badgeRoom;
    // The inner layout adds back what is taken off here. On the left, 48 - inset - room plus inset
    // + room puts the title at 48, and at the top 40 - inset plus inset gives 40. The badge room
    // is taken off on the left only.
    column->setContentsMargins(48 - inset - room, 40 - inset, 48 - inset, 40 - inset);
    column->setSpacing(0);
    auto* top = new QVBoxLayout;
    top->setContentsMargins(inset + room, inset, inset, 0);
    top->setSpacing(28);
    top->addWidget(header());
    top->addWidget(errorRow());
    banner_ = new MemoryBanner;
    top->addWidget(banner_);
    column->addLayout(top);
    // The covers' own margin supplies the missing inset, so the visible gap is 28, the same as
    // between the rows above.
    column->addSpacing(28 - inset);
    grid_ = new CoverGrid(std::move(open));
    column->addWidget(grid_, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addStretch(1);

    scroll_ = new QScrollArea;
    scroll_->setWidget(content);
    // The content follows the viewport's width. This matters because the horizontal scroll bar is
    // off, so anything wider could not be reached by one.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page's background shows through the scroll area.
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which turns the content's background filling on.
    content->setAutoFillBackground(false);
    page->addWidget(scroll_, 1);
    // Scrolling moves the content without resizing the grid, so the grid has to be told that other
    // cards have come into view.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, grid_, &CoverGrid::makeVisibleCards);

    connect(model_, &AppModel::gamesChanged, this, &LibraryGrid::showGames);
    connect(model_, &AppModel::catalogErrorChanged, this, &LibraryGrid::showCatalogError);
    connect(model_, &AppModel::memoryWarningsChanged, this, &LibraryGrid::showMemoryWarnings);
    connect(model_, &AppModel::isUpdatingCatalogChanged, this, &LibraryGrid::showUpdating);
    // The signals cover only later changes, so each part is brought to the model's present state
    // once by hand.
    showGames();
    showCatalogError();
    showMemoryWarnings();
    showUpdating();
}

// Builds the bar and keeps its three buttons in members, as showUpdating() needs the refresh
// button later. The leading stretch pushes them to the right edge.
QWidget* LibraryGrid::toolbar(std::function<void()> openSettings) {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);
    row->addStretch(1);
    settings_ = new CircleToolbarButton(tr("Einstellungen"), tr("Einstellungen – Speicherorte (externe SSD)"),
                                        std::move(openSettings));
    settings_->setIcon(symbolImage(QStringLiteral("gearshape"), 18, Qt::white));
    steam_ =
        new CircleToolbarButton(tr("Steam öffnen"), tr("Steam öffnen – Bibliothek, Downloads, Spiele deinstallieren"),
                                [this] { model_->openSteam(); });
    steam_->setIcon(SteamLogo::pixmap(Qt::white));
    refresh_ = new CircleToolbarButton(tr("Katalog aktualisieren"), tr("Spielkatalog aktualisieren"),
                                       [this] { refreshCatalog(); });
    refresh_->setIcon(symbolImage(QStringLiteral("arrow.clockwise"), 18, Qt::white));
    for (CircleToolbarButton* button : {settings_, steam_, refresh_}) {
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    return bar;
}

QWidget* LibraryGrid::header() {
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(TextStyle::label(tr("Bibliothek"), TextStyle::LargeTitle));
    column->addWidget(TextStyle::label(tr("Ausgewählte Windows-Spiele, getestet und optimiert für Linux."),
                                       TextStyle::Title3, TextStyle::Secondary));
    return block;
}

// Builds the row with an empty text. Whether it is visible is left to showCatalogError(), which
// the constructor calls once everything exists.
QWidget* LibraryGrid::errorRow() {
    error_ = new QWidget;
    auto* row = new QHBoxLayout(error_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel;
    icon->setPixmap(symbolImage(QStringLiteral("exclamationmark.triangle"), 16, AppStyle::orange()));
    row->addWidget(icon, 0, Qt::AlignTop);
    errorText_ = TextStyle::label({}, TextStyle::Callout);
    errorText_->setWordWrap(true);
    QPalette palette = errorText_->palette();
    // A label draws its text in the WindowText role, so changing that role colours the message and
    // leaves the other roles as they were.
    palette.setColor(QPalette::WindowText, AppStyle::orange());
    errorText_->setPalette(palette);
    row->addWidget(errorText_, 1);
    return error_;
}

// One click renews both the catalog and the memory warnings. Nothing is shown from here: the busy
// state, games, error and warnings arrive through the model's signals.
void LibraryGrid::refreshCatalog() {
    model_->updateCatalog();
    model_->refreshMemoryWarnings();
}

void LibraryGrid::showGames() {
    grid_->setGames(model_->games());
}

void LibraryGrid::showCatalogError() {
    const std::optional<std::string>& error = model_->catalogError();
    errorText_->setText(error ? QString::fromStdString(*error) : QString());
    // Visibility follows the presence of an error and not its text, so an error with an empty
    // message still shows the icon.
    error_->setVisible(error.has_value());
}

void LibraryGrid::showMemoryWarnings() {
    banner_->setWarnings(toStringList(model_->memoryWarnings()));
}

void LibraryGrid::showUpdating() {
    refresh_->setBusy(model_->isUpdatingCatalog());
}

void LibraryGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The page below the toolbar is what the covers share.
    grid_->setCoverLayout(CoverLayout::forSize(width(), height() - toolbar_->sizeHint().height()));
}

// Paints the whole page, including the strip behind the toolbar. The scroll area, its viewport and
// the content do not fill their own backgrounds, so this stays visible behind the covers.
void LibraryGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    AppStyle::paintBackground(painter, QRectF(rect()));
}

}  // namespace klt
