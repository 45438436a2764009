#pragma once

#include "KaltrisApp/Screens/DetailMenu.h"
#include "KaltrisApp/Screens/ElidingLabel.h"
#include "KaltrisApp/Screens/GameActions.h"
#include "KaltrisApp/Screens/PrimaryButtonRule.h"
#include "RuntimeKit/Stores/ExternalLibrary.h"

#include <QPointer>
#include <QWidget>

// moc reads only the Qt headers: it cannot parse the C++20 standard library.
#ifndef Q_MOC_RUN
#include "KaltrisApp/Screens/DetailCardRows.h"
#endif

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

class QFileDialog;
class QHBoxLayout;
class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace klt {

class AppModel;
class BackBar;
class ConfirmationDialog;
class DetailHero;
class GameItem;
class GameSettingsCard;
class LogSheet;
class MemoryBanner;
class PrimaryButton;

// The page of one game: hero, action bar with the primary button, status and
// "⋯" menu, memory banner, live values while it runs, and the settings,
// last-session and technology cards. Everything shown comes from the item and
// the model; every action goes through `actions`.
//
// Dialogs, alerts, the folder panel and the log sheet are window-modal
// children of the page, opened without a nested event loop. While one is
// open the page must stay: whoever would delete it (a catalog reload that
// dropped the game) waits for presentationsEnded(). A game item that goes
// away meanwhile leaves the page with nothing to act on, never a dangling one.
class GameDetailView : public QWidget {
    Q_OBJECT
public:
    GameDetailView(GameItem& game, AppModel& model, QWidget* parent = nullptr);
    GameDetailView(GameItem& game, AppModel& model, GameActions actions, QWidget* parent = nullptr);
    ~GameDetailView() override;

    GameItem* game() const;
    bool isPresenting() const;

    // Parts, for tests and screenshots.
    PrimaryButton* primaryButton() const { return primary_; }
    ElidingLabel* statusTitle() const { return statusTitle_; }
    ElidingLabel* statusDetail() const { return statusDetail_; }
    BackBar* backBar() const { return backBar_; }
    // The "⋯" menu, filled for the current state.
    QMenu* menu();
    ConfirmationDialog* dialog() const;
    QFileDialog* folderPanel() const;
    LogSheet* logSheet() const;
    QWidget* liveStats() const { return liveStats_; }
    QWidget* sessionCard() const { return sessionRows_; }
    QWidget* systemCard() const { return systemRows_; }
    GameSettingsCard* settingsCard() const { return settings_; }

    // Runs a menu entry as a click on it would.
    void trigger(const MenuEntry& entry);

signals:
    // The back button or Ctrl+[: return to the library.
    void backRequested();
    // The last open dialog, panel or sheet has closed.
    void presentationsEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void placeBackBar();
    void connectGame();
    void refresh();
    // The primary button and the status lines: all that a new log line changes.
    void refreshStatus();
    void refreshLive();
    DetailFacts facts() const;
    std::vector<LibraryChoice> libraryChoices() const;
    // The model's last measurement; nothing once the model is gone.
    std::optional<std::int64_t> freeSpace(const std::filesystem::path& location) const;
    void fillMenu();
    void runPrimary(PrimaryButtonSpec::Action action);
    void presentInstallChoice();
    void presentMove(const std::optional<ExternalLibrary>& library);
    void pickFolderForMove();
    void presentUninstall();
    void presentLibraryError(const QString& message);
    void presentLog();
    void present(ConfirmationDialog* dialog);
    // Reports the end once the last open presentation has closed.
    void presentationClosed();

    QPointer<GameItem> game_;
    QPointer<AppModel> model_;
    GameActions actions_;

    QScrollArea* scroll_ = nullptr;
    DetailHero* hero_ = nullptr;
    PrimaryButton* primary_ = nullptr;
    ElidingLabel* statusTitle_ = nullptr;
    ElidingLabel* statusDetail_ = nullptr;
    BackBar* backBar_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QMenu* menu_ = nullptr;
    MemoryBanner* banner_ = nullptr;
    QWidget* liveStats_ = nullptr;
    QHBoxLayout* liveLayout_ = nullptr;
    GameSettingsCard* settings_ = nullptr;
    QWidget* sessionRows_ = nullptr;
    QWidget* systemRows_ = nullptr;
    // What the cards and live values show, so that only a change rebuilds them.
    std::optional<std::vector<DetailCardRows::Row>> sessionShown_;
    std::optional<std::vector<DetailCardRows::Row>> systemShown_;
    std::optional<std::vector<DetailCardRows::LiveValue>> liveShown_;
    std::optional<PrimaryButtonSpec> primaryShown_;

    QPointer<ConfirmationDialog> dialog_;
    QPointer<QFileDialog> folderPanel_;
    QPointer<LogSheet> logSheet_;
    bool presenting_ = false;  // the end of the presentations is still to report
};

}  // namespace klt
