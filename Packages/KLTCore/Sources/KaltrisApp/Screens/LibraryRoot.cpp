/*
 * Keeps the widget stack in step with two parallel lists, the opened ids and the items their pages
 * were made for. The library page is widget 0, so level n of the lists is widget n + 1. `open` and
 * `back` push and pop the lists and the stack together, and `followGames` swaps single pages in
 * place when the model's list changes. The licence sheet runs beside this and follows only the
 * model's pending request.
 */
#include "KaltrisApp/Screens/LibraryRoot.h"

#include "KaltrisApp/Model/AppModel.h"
#include "KaltrisApp/Screens/ConsentSheet.h"
#include "KaltrisApp/Screens/LibraryGrid.h"

#include <QSettings>
#include <QShowEvent>

namespace klt {

namespace {

GameItem* findGame(const AppModel& model, const std::string& id) {
    for (GameItem* game : model.games()) {
        if (game->id() == id) {
            return game;
        }
    }
    return nullptr;
}

}  // namespace

LibraryRoot::LibraryRoot(AppModel* model, PageMaker makePage, std::function<void()> openSettings, QWidget* parent)
    : QStackedWidget(parent), model_(model), makePage_(std::move(makePage)) {
    library_ = new LibraryGrid(
        model_, [this](const std::string& id) { open(id); }, std::move(openSettings));
    addWidget(library_);
    connect(model_, &AppModel::pendingConsentChanged, this, &LibraryRoot::showConsent);
    connect(model_, &AppModel::gamesChanged, this, &LibraryRoot::followGames);
    // A request that was pending before the connection was made sends no signal here, so it is
    // looked for once.
    showConsent();
}

ConsentSheet* LibraryRoot::consentSheet() const {
    return sheet_;
}

void LibraryRoot::open(const std::string& id) {
    path_.push_back(id);
    GameItem* game = findGame(*model_, id);
    shown_.push_back(game);
    QWidget* page = makePage(game);
    addWidget(page);
    setCurrentWidget(page);
}

QWidget* LibraryRoot::makePage(GameItem* game) {
    return game ? makePage_(*game, [this] { back(); }) : new QWidget;
}

void LibraryRoot::followGames() {
    // Each open page follows the list: a game it no longer holds leaves an empty page.
    for (std::size_t level = 0; level < path_.size(); ++level) {
        GameItem* game = findGame(*model_, path_[level]);
        if (game == shown_[level]) {
            continue;
        }
        // An unchanged item was skipped above and keeps its page with its state; only a new,
        // replaced or vanished item reaches this point.
        shown_[level] = game;
        int index = static_cast<int>(level) + 1;
        QWidget* old = widget(index);
        // Read before the removal, because the stack picks another current page by itself when its
        // current one is removed.
        bool current = currentWidget() == old;
        QWidget* page = makePage(game);
        insertWidget(index, page);
        removeWidget(old);
        old->deleteLater();
        if (current) {
            setCurrentWidget(page);
        }
    }
}

void LibraryRoot::back() {
    if (path_.empty()) {
        return;
    }
    path_.pop_back();
    shown_.pop_back();
    QWidget* page = widget(count() - 1);
    // Removing the last, current page makes the stack fall back to the one below, so no page has
    // to be selected here.
    removeWidget(page);
    // `back` is handed to the page itself, so the page may still be running the handler that
    // called it; deletion waits for the event loop.
    page->deleteLater();
}

void LibraryRoot::showEvent(QShowEvent* event) {
    QStackedWidget::showEvent(event);
    // A window restored from the task bar does not come on screen anew.
    if (!event->spontaneous()) {
        openRememberedGame();
    }
}

void LibraryRoot::openRememberedGame() {
    // Only read: the page opens in every new library window while the default stays set.
    QVariant remembered =
        QSettings(QStringLiteral("Kaltris"), QStringLiteral("Kaltris")).value(QStringLiteral("openGame"));
    // A page that is already open wins, so showing the window again does not push a second one.
    if (!remembered.isValid() || !path_.empty()) {
        return;
    }
    std::string id = remembered.toString().toStdString();
    // `open` would push an empty page for an unknown id, so a remembered game that is not listed
    // is ignored.
    if (findGame(*model_, id)) {
        open(id);
    }
}

void LibraryRoot::showConsent() {
    const std::optional<AppModel::ConsentRequest>& request = model_->pendingConsent();
    // A repeated signal for the same request leaves its sheet open. When request A gives way to B,
    // A's sheet is closed here and B's is made below in the same call.
    if (sheet_ && (!request || request->id != sheetRequest_)) {
        sheet_->finish();
        sheet_->deleteLater();
        // `deleteLater` leaves the pointer set until the event loop runs, and the next test would
        // take the old sheet for an open one.
        sheet_ = nullptr;
    }
    if (!request || sheet_) {
        return;
    }
    sheetRequest_ = request->id;
    QPointer<AppModel> model(model_);
    sheet_ = new ConsentSheet(
        QString::fromStdString(request->component.id), QString::fromStdString(request->component.license),
        QString::fromStdString(request->licenseText),
        [model](bool agreed) {
            if (model) {
                model->answerConsent(agreed);
            }
        },
        window());
    sheet_->open();
}

}  // namespace klt
