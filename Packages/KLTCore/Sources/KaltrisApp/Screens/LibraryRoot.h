#pragma once

#include <QPointer>
#include <QStackedWidget>

#include <functional>
#include <string>
#include <vector>

namespace klt {

class AppModel;
class ConsentSheet;
class GameItem;
class LibraryGrid;

// The library window's navigation: the library page at the bottom, a game's
// page pushed above it for each opened id (an id no longer listed shows an
// empty page, also when a reload drops the game of an open page). It also
// shows the licence question while the model has one, and on showing opens
// the game that the user default "openGame" names.
class LibraryRoot : public QStackedWidget {
    Q_OBJECT
public:
    // Makes the page of a game; `back` returns to the page below it.
    using PageMaker = std::function<QWidget*(GameItem& game, std::function<void()> back)>;

    LibraryRoot(AppModel* model, PageMaker makePage, std::function<void()> openSettings, QWidget* parent = nullptr);

    void open(const std::string& id);
    void back();

    const std::vector<std::string>& path() const { return path_; }
    LibraryGrid* library() const { return library_; }
    ConsentSheet* consentSheet() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makePage(GameItem* game);
    void followGames();
    void showConsent();
    void openRememberedGame();

    AppModel* model_;
    PageMaker makePage_;
    LibraryGrid* library_ = nullptr;
    std::vector<std::string> path_;
    // The item each open page was made for (compared only), none for an empty page.
    std::vector<GameItem*> shown_;
    QPointer<ConsentSheet> sheet_;
    std::string sheetRequest_;
};

}  // namespace klt
