/*
 * Shows the page of one game and turns its controls into operations of that game. Signals of the
 * game and the model lead to refresh methods, which take a snapshot of facts, let helpers turn it
 * into texts, rows and menu entries, and update those widgets whose content differs. Controls go
 * the other way, through the action callables, with a dialog or picker first where a choice or
 * confirmation is needed. Game, model and presentations are held by guarded pointers, since each
 * can go before the page does. One flag tracks whether a presentation is open, so that its end is
 * announced once.
 */
#include "KaltrisApp/Screens/GameDetailView.h"

#include "KLTFoundation/DataRoot.h"
#include "KaltrisApp/Model/AppModel.h"
#include "KaltrisApp/Model/GameItem.h"
#include "KaltrisApp/Screens/AppControlStyle.h"
#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/BackBar.h"
#include "KaltrisApp/Screens/Card.h"
#include "KaltrisApp/Screens/CircleToolbarButton.h"
#include "KaltrisApp/Screens/Clickable.h"
#include "KaltrisApp/Screens/ConfirmationDialog.h"
#include "KaltrisApp/Screens/DetailCardRows.h"
#include "KaltrisApp/Screens/DetailDialogs.h"
#include "KaltrisApp/Screens/DetailHero.h"
#include "KaltrisApp/Screens/DetailStatus.h"
#include "KaltrisApp/Screens/ElidingLabel.h"
#include "KaltrisApp/Screens/GameSettingsCard.h"
#include "KaltrisApp/Screens/InfoRow.h"
#include "KaltrisApp/Screens/LibraryPicker.h"
#include "KaltrisApp/Screens/LogSheet.h"
#include "KaltrisApp/Screens/MemoryBanner.h"
#include "KaltrisApp/Screens/PrimaryButton.h"
#include "KaltrisApp/Screens/RecipeLanguage.h"
#include "KaltrisApp/Screens/StatTile.h"
#include "KaltrisApp/Screens/SymbolImage.h"
#include "KaltrisApp/Screens/TextStyle.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace klt {

namespace {

QStringList toQt(const std::vector<std::string>& lines) {
    QStringList result;
    result.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines) {
        result << QString::fromStdString(line);
    }
    return result;
}

std::optional<QString> toQt(const std::optional<std::string>& text) {
    return text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt;
}

// Replaces the rows of a card's content when they differ from the shown ones.
void setRows(QWidget* content, std::optional<std::vector<DetailCardRows::Row>>& shown,
             std::vector<DetailCardRows::Row> rows, const QString& emptyText) {
    // An optional that is still empty equals no list, not even an empty one, so the first call
    // fills the card and can show its empty text.
    if (shown == rows) {
        return;
    }
    shown = rows;
    auto* layout = static_cast<QVBoxLayout*>(content->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        // A layout item does not own its widget: deleting the item alone would leave the old row
        // visible in the card.
        delete item->widget();
        delete item;
    }
    if (rows.empty()) {
        layout->addWidget(TextStyle::label(emptyText, TextStyle::Body, TextStyle::Secondary));
        return;
    }
    for (const auto& [label, value] : rows) {
        layout->addWidget(new InfoRow(label, value));
    }
}

// The content starts without rows, but with the vertical layout that setRows casts to; another
// kind of layout would break that cast.
QWidget* rowsContent() {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return content;
}

// A left chevron for the back button, drawn like the other symbols.
QPixmap backIcon() {
    QPixmap symbol = symbolImage(QStringLiteral("chevron.left"), 16, Qt::white);
    // Falls through to drawing the chevron by hand when the symbol image is not available.
    if (!symbol.isNull()) {
        return symbol;
    }
    QPixmap drawn(16, 16);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(10.5, 2.5), QPointF(5, 8), QPointF(10.5, 13.5)}));
    return drawn;
}

const Recipe::GraphicsProfile* chosenProfile(const GameItem& game) {
    return game.recipe().graphicsProfile(game.graphicsProfileID());
}

}  // namespace

// The usual way in: the page acts on the game itself. The other constructor takes the actions
// separately, so they can be replaced.
GameDetailView::GameDetailView(GameItem& game, AppModel& model, QWidget* parent)
    : GameDetailView(game, model, GameActions::of(game), parent) {}

GameDetailView::GameDetailView(GameItem& game, AppModel& model, GameActions actions, QWidget* parent)
    : QWidget(parent), game_(&game), model_(&model), actions_(std::move(actions)) {
    setWindowTitle(QString::fromStdString(game.recipe().title));
    // The order matters: the refresh methods write into the widgets that build creates, and the
    // last call fills in the state that no signal has reported.
    build();
    connectGame();
    refresh();
}

GameDetailView::~GameDetailView() {
    // The presentations go with the page as its children, after this part of
    // it is gone: they must not report their end to it then.
    for (QObject* presentation : {static_cast<QObject*>(dialog_.data()), static_cast<QObject*>(folderPanel_.data()),
                                  static_cast<QObject*>(logSheet_.data())}) {
        // A presentation that has already been deleted reads as null here.
        if (presentation) {
            presentation->disconnect(this);
        }
    }
}

GameItem* GameDetailView::game() const {
    return game_.data();
}

QFileDialog* GameDetailView::folderPanel() const {
    return folderPanel_.data();
}

ConfirmationDialog* GameDetailView::dialog() const {
    return dialog_.data();
}

LogSheet* GameDetailView::logSheet() const {
    return logSheet_.data();
}

void GameDetailView::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = scroll_ = new QScrollArea;
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page takes the width of the viewport, so its texts wrap instead of running out to the
    // side, where no scroll bar would reach them.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);

    auto* page = new QWidget;
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    hero_ = new DetailHero;
    stack->addWidget(hero_);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(48, 28, 48, 48);
    column->setSpacing(28);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(18);
    primary_ = new PrimaryButton;
    connect(primary_, &PrimaryButton::triggered, this, &GameDetailView::runPrimary);
    bar->addWidget(primary_, 0, Qt::AlignVCenter);
    auto* status = new QVBoxLayout;
    status->setSpacing(3);
    statusTitle_ = new ElidingLabel({}, TextStyle::Headline);
    status->addWidget(statusTitle_);
    statusDetail_ = new ElidingLabel({}, TextStyle::Callout, TextStyle::Secondary, 2);
    status->addWidget(statusDetail_);
    bar->addLayout(status, 1);
    menuButton_ = new QToolButton;
    menuButton_->setIcon(QIcon(symbolImage(QStringLiteral("ellipsis.circle"), 26, Qt::white)));
    menuButton_->setIconSize(QSize(26, 26));
    menuButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    menuButton_->setAccessibleName(QStringLiteral("Weitere Aktionen"));
    menuButton_->setAutoRaise(true);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    menuButton_->setToolTip(QStringLiteral("Weitere Aktionen"));
    clickable(menuButton_);
    menu_ = new QMenu(menuButton_);
    // The entries are made anew at each opening, so they match the game's phase and the connected
    // libraries at that moment.
    connect(menu_, &QMenu::aboutToShow, this, &GameDetailView::fillMenu);
    menuButton_->setMenu(menu_);
    bar->addWidget(menuButton_, 0, Qt::AlignVCenter);
    column->addLayout(bar);

    banner_ = new MemoryBanner;
    column->addWidget(banner_);

    liveStats_ = new QWidget;
    liveLayout_ = new QHBoxLayout(liveStats_);
    liveLayout_->setContentsMargins(0, 0, 0, 0);
    liveLayout_->setSpacing(14);
    column->addWidget(liveStats_);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(20);
    settings_ = new GameSettingsCard(*game_);
    cards->addWidget(new Card(QStringLiteral("Einstellungen"), QStringLiteral("slider.horizontal.3"), settings_), 1,
                     Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->setSpacing(20);
    sessionRows_ = rowsContent();
    right->addWidget(new Card(QStringLiteral("Letzte Sitzung"), QStringLiteral("chart.xyaxis.line"), sessionRows_));
    systemRows_ = rowsContent();
    right->addWidget(new Card(QStringLiteral("Technik"), QStringLiteral("cpu"), systemRows_));
    right->addStretch(1);
    cards->addLayout(right, 1);
    column->addLayout(cards);
    column->addStretch(1);
    stack->addWidget(content);
    scroll->setWidget(page);
    // Needed for the height of the page; eventFilter passes its layout requests on.
    page->installEventFilter(this);

    // Created after the scroll area, so it lies above it among the page's children. The back
    // button is raised over both.
    backBar_ = new BackBar(this);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &GameDetailView::placeBackBar);
    auto* back = new CircleToolbarButton(
        QStringLiteral("Zurück"), QStringLiteral("Zurück zur Bibliothek"), [this] { emit backRequested(); }, this);
    back->setIcon(backIcon());
    back->move(16, 16);
    back->raise();
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), this, this, &GameDetailView::backRequested);
    // Return presses the primary button while it is the default action.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // Limits the keys to focus within this page: dialogs are windows of their own and keep
        // Return for their own buttons.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // Read at the moment of the key press, because the button's role changes with the
            // phase.
            if (primary_->spec().isDefault) {
                runPrimary(primary_->spec().action);
            }
        });
    }
}

void GameDetailView::placeBackBar() {
    backBar_->setGeometry(0, 0, width(), BackBar::barHeight);
    // Opaque by the time the hero's title reaches the bar.
    int scrolled = scroll_->verticalScrollBar()->value();
    // The fill is the share of the way scrolled: 50 pixels of 200 give 0.25, and it passes 1
    // further down. The lower bound of 1 avoids a division by zero or a negative share when the
    // title starts at or above the bar's edge.
    backBar_->setFill(static_cast<double>(scrolled) / std::max(1, hero_->textTop() - BackBar::barHeight));
}

bool GameDetailView::eventFilter(QObject* watched, QEvent* event) {
    // The scroll area sizes the page only on its own layout requests: a page
    // that grows with its texts would otherwise keep its old height and squash its cards.
    if (watched == scroll_->widget() && event->type() == QEvent::LayoutRequest) {
        // Posted, not sent, so the scroll area reacts after the page has handled its own request.
        // The event queue takes ownership of the new event.
        QCoreApplication::postEvent(scroll_, new QEvent(QEvent::LayoutRequest));
    }
    // The request is not swallowed; the page still needs it for its own layout.
    return QWidget::eventFilter(watched, event);
}

void GameDetailView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBackBar();
}

// Sorts the signals by how much they affect: most lead to a full refresh, while log lines and live
// values, which concern one area each, update just that area.
void GameDetailView::connectGame() {
    GameItem* game = game_.data();
    for (auto signal :
         {&GameItem::recipeChanged, &GameItem::phaseChanged, &GameItem::lastSessionChanged,
          &GameItem::downloadProgressChanged, &GameItem::storageNameChanged, &GameItem::activityTitleChanged,
          &GameItem::gameBytesChanged, &GameItem::lastKnownGameBytesChanged, &GameItem::containerBytesChanged,
          &GameItem::graphicsProfileIDChanged, &GameItem::displayPresetIDChanged}) {
        connect(game, signal, this, &GameDetailView::refresh);
    }
    // The newest log line can be the detail text, so new lines concern the status block alone.
    connect(game, &GameItem::logLinesChanged, this, &GameDetailView::refreshStatus);
    for (auto signal : {&GameItem::currentMinuteChanged, &GameItem::currentFootprintMBChanged,
                        &GameItem::currentCPUChanged, &GameItem::sessionWarningsChanged}) {
        connect(game, signal, this, &GameDetailView::refreshLive);
    }
    // A game dropped from the catalog: open presentations lose their target.
    connect(game, &QObject::destroyed, this, [this] {
        // Closing without a choice starts no action; the dialog handlers test the game again in
        // any case.
        if (dialog_) {
            dialog_->close();
        }
        if (folderPanel_) {
            folderPanel_->reject();
        }
    });
    connect(model_.data(), &AppModel::memoryWarningsChanged, this, &GameDetailView::refresh);
    connect(model_.data(), &AppModel::librariesChanged, this, &GameDetailView::refresh);
}

// Copies what the helpers need into one value, so they do not depend on the item. The game must
// still exist: it is dereferenced here without a test.
DetailFacts GameDetailView::facts() const {
    DetailFacts f;
    const GameItem& game = *game_;
    f.phase = game.phase();
    f.title = QString::fromStdString(game.recipe().title);
    f.storeKind = QString::fromStdString(game.recipe().store.kind);
    f.storeName = QString::fromStdString(game.storeName());
    f.storageName = toQt(game.storageName());
    f.downloadProgress = game.downloadProgress();
    // Without a known size both size fields keep their defaults.
    if (std::optional<GameItem::DisplaySize> size = game.displaySize()) {
        f.sizeBytes = size->bytes;
        f.sizeApproximate = size->approximate;
    }
    f.containerBytes = game.containerBytes();
    f.canMove = game.canMove();
    return f;
}

std::vector<LibraryChoice> GameDetailView::libraryChoices() const {
    std::vector<LibraryChoice> choices;
    if (!model_) {
        return choices;
    }
    // Keeps the model's order, because the index in a menu entry or dialog button is used to find
    // the library again.
    for (const ExternalLibrary& library : model_->libraries()) {
        // The free space of an unavailable library is left open instead of being asked for at a
        // path that may not be there.
        bool available = model_->isAvailable(library);
        choices.push_back(
            {QString::fromStdString(library.name), available, available ? freeSpace(library.path) : std::nullopt});
    }
    return choices;
}

std::optional<std::int64_t> GameDetailView::freeSpace(const std::filesystem::path& location) const {
    return model_ ? model_->freeSpace(location) : std::nullopt;
}

// Can be called at any time and as often as signals arrive: the rows, status texts and live tiles
// are compared with what is shown before they are replaced.
void GameDetailView::refresh() {
    if (!game_) {
        return;
    }
    const GameItem& game = *game_;
    hero_->setRecipe(game.recipe(), recipeLanguage());
    refreshStatus();
    if (model_) {
        banner_->setWarnings(toQt(model_->memoryWarnings()));
    }
    setRows(sessionRows_, sessionShown_, DetailCardRows::sessionRows(game.lastSession()),
            QStringLiteral("Noch keine Sitzung aufgezeichnet."));
    setRows(systemRows_, systemShown_, DetailCardRows::technologyRows(game.recipe(), facts(), chosenProfile(game)), {});
    refreshLive();
}

void GameDetailView::refreshStatus() {
    if (!game_) {
        return;
    }
    const GameItem& game = *game_;
    DetailFacts f = facts();
    // Each of these restyles or lays out the bar: only a change may cost that.
    if (PrimaryButtonSpec spec = klt::primaryButton(f.phase); primaryShown_ != spec) {
        primary_->setSpec(spec);
        // Remembered for the next comparison; without it the button would be restyled at each new
        // log line.
        primaryShown_ = spec;
    }
    if (QString title = DetailStatus::title(f.phase, toQt(game.activityTitle())); title != statusTitle_->fullText()) {
        statusTitle_->setFullText(title);
    }
    std::optional<QString> profileTitle;
    if (const Recipe::GraphicsProfile* profile = chosenProfile(game)) {
        profileTitle = DetailCardRows::localizedTitle(profile->title, profile->id, recipeLanguage());
    }
    std::optional<QString> lastLine;
    if (!game.logLines().empty()) {
        lastLine = QString::fromStdString(game.logLines().back());
    }
    std::optional<QString> detail = DetailStatus::detail(f, profileTitle, lastLine);
    // A missing detail is compared as an empty text, which is also what the label then holds.
    // Hiding the label below frees its line, so the title stands alone beside the button.
    if (detail.value_or(QString()) != statusDetail_->fullText()) {
        statusDetail_->setFullText(detail.value_or(QString()));
    }
    statusDetail_->setVisible(detail.has_value());
}

void GameDetailView::refreshLive() {
    if (!game_) {
        return;
    }
    bool running = std::holds_alternative<GamePhase::Running>(game_->phase());
    liveStats_->setVisible(running);
    // Stays empty unless the game is running, so the tiles of a finished session are removed
    // below.
    std::vector<DetailCardRows::LiveValue> values;
    if (running) {
        values = DetailCardRows::liveValues(game_->currentMinute(), game_->currentFootprintMB(), game_->currentCPU(),
                                            game_->sessionWarnings());
    }
    if (liveShown_ == values) {
        return;
    }
    liveShown_ = values;
    while (QLayoutItem* item = liveLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QColor secondary = QColor::fromRgbF(1, 1, 1, 0.55f);
    for (const DetailCardRows::LiveValue& value : values) {
        // Equal stretch gives the tiles the same share of the width, whatever their number.
        liveLayout_->addWidget(
            new StatTile(value.title, value.value, value.symbol, value.orange ? AppStyle::orange() : secondary), 1);
    }
}

QMenu* GameDetailView::menu() {
    // Filled here too, so the entries can be read without opening the menu.
    fillMenu();
    return menu_;
}

void GameDetailView::fillMenu() {
    // Deletes the previous actions together with their connections. If the game is gone, the menu
    // stays empty.
    menu_->clear();
    if (!game_) {
        return;
    }
    for (const MenuEntry& entry : detailMenu(facts(), libraryChoices())) {
        if (entry.kind == MenuEntry::Kind::divider) {
            menu_->addSeparator();
            continue;
        }
        // "&" would mark a shortcut letter; names from outside show it as written.
        QAction* action = menu_->addAction(QString(entry.text).replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setEnabled(entry.enabled);
        if (entry.destructive) {
            AppControlStyle::markDestructive(action);
        }
        // The entry is captured by value: the vector it comes from ends with the loop, long before
        // a click.
        connect(action, &QAction::triggered, this, [this, entry] { trigger(entry); });
    }
}

// Opening the store, showing the data, setup and force stop start at once. Moving and uninstalling
// go through a dialog first.
void GameDetailView::trigger(const MenuEntry& entry) {
    using Kind = MenuEntry::Kind;
    switch (entry.kind) {
    case Kind::openStore:
        actions_.openStore();
        break;
    case Kind::revealData:
        actions_.revealData();
        break;
    case Kind::showLog:
        presentLog();
        break;
    case Kind::moveToMac:
        presentMove(std::nullopt);
        break;
    case Kind::moveToNewDrive:
        pickFolderForMove();
        break;
    case Kind::moveToLibrary:
        // The index dates from the filling of the menu and the list is read now: with two
        // libraries left, an index of 2 does nothing.
        if (model_ && entry.library >= 0 && static_cast<std::size_t>(entry.library) < model_->libraries().size()) {
            presentMove(model_->libraries()[static_cast<std::size_t>(entry.library)]);
        }
        break;
    case Kind::runSetup:
        actions_.setup(std::nullopt);
        break;
    case Kind::forceStop:
        actions_.forceStop();
        break;
    case Kind::uninstall:
        presentUninstall();
        break;
    case Kind::divider:
        break;
    }
}

// Handles play and install; any other action of the button is ignored.
void GameDetailView::runPrimary(PrimaryButtonSpec::Action action) {
    if (!game_) {
        return;
    }
    if (action == PrimaryButtonSpec::Action::play) {
        actions_.play();
    } else if (action == PrimaryButtonSpec::Action::install) {
        // A missing model counts as no registered library.
        bool librariesRegistered = model_ && !model_->libraries().empty();
        if (installAsksForTarget(QString::fromStdString(game_->recipe().store.kind), librariesRegistered)) {
            presentInstallChoice();
        } else {
            // No value stands for a setup without an external library.
            actions_.setup(std::nullopt);
        }
    }
}

// Existence is not enough: the log sheet is kept after closing, and a closed dialog may linger
// until it is deleted.
bool GameDetailView::isPresenting() const {
    return (dialog_ && dialog_->isVisible()) || (folderPanel_ && folderPanel_->isVisible()) ||
           (logSheet_ && logSheet_->isVisible());
}

// Registers a dialog that is already open, so that its end is noticed. A later dialog takes the
// place of an earlier one in the pointer.
void GameDetailView::present(ConfirmationDialog* dialog) {
    dialog_ = dialog;
    presenting_ = true;
    connect(dialog, &QDialog::finished, this, &GameDetailView::presentationClosed);
}

void GameDetailView::presentationClosed() {
    // Looked at after the closing has run its course: a dialog may close in
    // several steps, and a choice may open the next presentation at once.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // If picking a folder has opened the move dialog, that dialog is visible by now and
            // the announcement waits for its end. The flag also lets the first of several queued
            // checks announce the end and the rest do nothing.
            if (presenting_ && !isPresenting()) {
                presenting_ = false;
                emit presentationsEnded();
            }
        },
        Qt::QueuedConnection);
}

void GameDetailView::presentInstallChoice() {
    // The libraries as offered now; a choice is matched back by its index.
    std::vector<ExternalLibrary> libraries = model_ ? model_->libraries() : std::vector<ExternalLibrary>{};
    DialogTexts texts = DetailDialogs::installChoice(facts(), freeSpace(DataRoot::standard().url()), libraryChoices());
    present(ConfirmationDialog::present(
        texts,
        [this, libraries](const DialogButton& button) {
            // The dialog stays open for as long as the user likes, and the game may be dropped
            // meanwhile.
            if (!game_) {
                return;
            }
            if (button.action == DialogButton::Action::setupOnMac) {
                actions_.setup(std::nullopt);
            } else if (button.action == DialogButton::Action::setupOnLibrary) {
                // Looked up in the handler's own copy, so a library added or removed while the
                // dialog is open cannot shift the index. An index outside the copy throws.
                actions_.setup(libraries.at(static_cast<std::size_t>(button.library)));
            }
        },
        this));
}

void GameDetailView::presentMove(const std::optional<ExternalLibrary>& library) {
    if (!game_) {
        return;
    }
    // Without a library the target stays at its default, which stands for this computer.
    MoveTarget target;
    if (library) {
        bool available = model_ && model_->isAvailable(*library);
        target.library = LibraryChoice{QString::fromStdString(library->name), available,
                                       available ? freeSpace(library->path) : std::nullopt};
    }
    // Both candidates for the free space go in, the library's within the target and that of the
    // standard data location beside it.
    std::optional<std::int64_t> free = DetailDialogs::moveFreeBytes(target, freeSpace(DataRoot::standard().url()));
    present(ConfirmationDialog::present(
        DetailDialogs::move(facts(), target, free),
        [this, library](const DialogButton& button) {
            if (game_ && button.action == DialogButton::Action::move) {
                // Hands over the library captured when the dialog was opened, not an index into
                // the model's current list.
                actions_.move(library);
            }
        },
        this));
}

void GameDetailView::pickFolderForMove() {
    if (!model_) {
        return;
    }
    // The picker's answer may come after the page has been destroyed, so the callback tests a
    // guarded pointer instead of using this directly.
    QPointer<GameDetailView> self(this);
    folderPanel_ = LibraryPicker::choose(*model_, this, [self](std::optional<LibraryPicker::Result> result) {
        // No result ends the matter without a message; a result without a library carries an error
        // text, which is shown.
        if (!self || !result) {
            return;
        }
        if (result->library) {
            self->presentMove(result->library);
        } else {
            self->presentLibraryError(result->error);
        }
    });
    // The same bookkeeping as in present, which accepts just confirmation dialogs.
    presenting_ = true;
    connect(folderPanel_.data(), &QDialog::finished, this, &GameDetailView::presentationClosed);
}

void GameDetailView::presentUninstall() {
    if (!game_) {
        return;
    }
    ConfirmationDialog* dialog = ConfirmationDialog::present(
        DetailDialogs::uninstall(facts()),
        [this](const DialogButton& button) {
            if (!game_) {
                return;
            }
            if (button.action == DialogButton::Action::uninstallGameFiles) {
                // Removes the game but keeps its container; the other button removes the container
                // as well.
                actions_.uninstall(false);
            } else if (button.action == DialogButton::Action::uninstallContainer) {
                actions_.uninstall(true);
            }
        },
        this);
    present(dialog);
    // A size that is unknown and a size of zero both lead to a new measurement.
    if (game_->containerBytes().value_or(0) <= 0) {
        // The message names the container's size once it is measured.
        connect(game_, &GameItem::containerBytesChanged, dialog,
                [this, dialog] { dialog->setMessage(DetailDialogs::uninstall(facts()).message); });
        // Started after the connection above, so the result cannot slip by before anyone listens.
        // The dialog opens at once with the text it has, and its message is replaced when the size
        // arrives. The connection ends with the dialog.
        actions_.measureDiskUsage();
    }
}

void GameDetailView::presentLibraryError(const QString& message) {
    // There is no handler, since no button of this message starts anything.
    present(ConfirmationDialog::present(DetailDialogs::libraryError(message), {}, this));
}

void GameDetailView::presentLog() {
    if (!game_) {
        return;
    }
    // The sheet is kept and opened again. Connecting inside this branch matters: a connection per
    // opening would report each closing several times.
    if (!logSheet_) {
        logSheet_ = new LogSheet(game_, this);
        logSheet_->setWindowModality(Qt::WindowModal);
        connect(logSheet_.data(), &QDialog::finished, this, &GameDetailView::presentationClosed);
    }
    presenting_ = true;
    logSheet_->open();
}

void GameDetailView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Looks at the game's state again whenever the page appears, as it may have changed while the
    // page was hidden. A busy phase is left alone, so the check does not interfere with a running
    // operation.
    if (game_ && !GamePhase::isBusy(game_->phase())) {
        game_->refreshState();
    }
    if (model_) {
        model_->refreshFreeSpace();
    }
}

void GameDetailView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    AppStyle::paintBackground(painter, rect());
}

}  // namespace klt
