/*
 * Works a real game page by mouse, keys and menu, and checks what it shows and what it asks of the
 * game. The page reads a GameItem and the fixture's model, while its GameActions only write words
 * into a Recorder, so no click here installs, moves or deletes a game. A phase set on the item
 * reaches button, menu and status with no further call, before or after the page is built. What
 * the page puts off is brought about in the tests: deferred deletions are flushed by hand,
 * measurements are waited for.
 */
#include "KaltrisApp/Screens/GameDetailView.h"

#include "KLTFoundation/JSONCoding.h"
#include "KaltrisApp/Screens/ConfirmationDialog.h"
#include "KaltrisApp/Screens/PrimaryButton.h"
#include "ScreenFixture.h"
#include "Support/RecipeText.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "QStringPrinting.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

using namespace GamePhase;

// What the page asked the game to do, one word per call.
struct Recorder {
    // In the order of the calls, so a test can compare a whole sequence. Tests clear it between
    // steps that are to be judged alone.
    std::vector<std::string> calls;

    // The lambdas keep a pointer to this recorder, so it must outlive each page that gets them.
    GameActions actions() {
        // No library means this computer and is written "(Mac)", so a setup reads "setup(Mac)" or,
        // with a library of that name, "setup(SSD)".
        auto target = [](const std::optional<ExternalLibrary>& library) {
            return library ? "(" + library->name + ")" : std::string("(Mac)");
        };
        return GameActions{
            .play = [this] { calls.push_back("play"); },
            .setup = [this, target](const auto& library) { calls.push_back("setup" + target(library)); },
            .forceStop = [this] { calls.push_back("forceStop"); },
            .openStore = [this] { calls.push_back("openStore"); },
            .revealData = [this] { calls.push_back("revealData"); },
            .move = [this, target](const auto& library) { calls.push_back("move" + target(library)); },
            .uninstall = [this](bool all) { calls.push_back(all ? "uninstall(all)" : "uninstall(files)"); },
            .measureDiskUsage = [this] { calls.push_back("measure"); },
        };
    }
};

class GameDetailViewTest : public testing::Test {
protected:
    GameItem& game(const std::string& kind = "steam", const std::string& title = "Spiel") {
        return fixture.game(test::RecipeText{.title = title, .kind = kind}.json());
    }

    std::unique_ptr<GameDetailView> page(GameItem& item) {
        auto view = std::make_unique<GameDetailView>(item, *fixture.model, recorder.actions());
        view->resize(1080, 900);
        return view;
    }

    // The menu's action with this text.
    static QAction* entry(GameDetailView& view, const QString& text) {
        // Compares the exact text, so an ampersand has to be given doubled as the menu holds it.
        // Null means there is no such entry, which some tests use to show that one is absent.
        for (QAction* action : view.menu()->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }

    // Both outlive the pages, which are locals of the test bodies and point to the model and the
    // recorder.
    test::ScreenFixture fixture;
    Recorder recorder;
};

TEST_F(GameDetailViewTest, PrimaryButtonActsPerPhase) {
    struct Case {
        Phase phase;
        std::vector<std::string> calls;  // after a click, where there is a button
        bool button;
    };
    const Case cases[] = {
        {Ready{}, {"play"}, true},
        {Failed{"x"}, {"play"}, true},
        {Unknown{}, {"play"}, true},
        {NeedsSetup{}, {"setup(Mac)"}, true},
        {NotInstalled{}, {"setup(Mac)"}, true},
        {Running{}, {}, false},
        {SettingUp{"x"}, {}, false},
        {Launching{"x"}, {}, false},
        {Stopping{}, {}, false},
        {NeedsAppUpdate{"x"}, {}, false},
        {LibraryOffline{"SSD"}, {}, false},
    };
    // One page goes through all the phases, so each row also checks that nothing is left over from
    // the row before.
    GameItem& item = game();
    auto view = page(item);
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.phase));
        recorder.calls.clear();
        item.setPhase(c.phase);
        QPushButton* button = view->primaryButton()->button();
        // Asks isHidden() because the page is never shown here: a child of an unshown window is
        // never visible, while isHidden() still tells whether the button itself was hidden.
        EXPECT_EQ(!button->isHidden(), c.button);
        if (c.button) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
        EXPECT_EQ(recorder.calls, c.calls);
    }
}

TEST_F(GameDetailViewTest, ReturnPlaysOnlyWhenPlayingIsTheDefault) {
    GameItem& item = game();
    auto view = page(item);
    view->show();
    view->activateWindow();
    // Qt matches window shortcuts and gives keyboard focus only in the active window, so no key is
    // sent before that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Set after show(), since showing the page recomputes an idle phase and could replace it. This
    // phase has a button as well, but installing is not the default, so Return must do nothing.
    item.setPhase(NeedsSetup{});
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_TRUE(recorder.calls.empty());
    item.setPhase(Failed{"x"});
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"play"});
}

TEST_F(GameDetailViewTest, InstallAsksWhereOnlyForSteamWithALibrary) {
    GameItem& battleNet = game("battlenet");
    // Its folder does not exist yet, so the library is registered but unplugged. Battle.net must
    // not ask in any case and goes straight to the setup.
    fixture.registerLibrary("SSD", fixture.folder / "ssd");
    battleNet.setPhase(NeedsSetup{});
    auto bnetPage = page(battleNet);
    QTest::mouseClick(bnetPage->primaryButton()->button(), Qt::LeftButton);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"setup(Mac)"});
    EXPECT_EQ(bnetPage->dialog(), nullptr);

    std::filesystem::create_directories(fixture.folder / "ssd");
    // Plugged in: the model finds it at its next measurement.
    fixture.model->refreshFreeSpace();
    // The measurement ends later than the call that starts it. Without the wait the library's
    // button could still be disabled, and the click on it below would do nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.model->isAvailable(fixture.model->libraries().at(0)); }));
    GameItem& steam = game("steam", "Portal");
    steam.setPhase(NeedsSetup{});
    auto view = page(steam);
    recorder.calls.clear();
    QTest::mouseClick(view->primaryButton()->button(), Qt::LeftButton);
    ConfirmationDialog* dialog = view->dialog();
    ASSERT_NE(dialog, nullptr);
    // The first click only asks; nothing is called until a place is chosen.
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->titleLabel()->text(), "Wo soll Portal installiert werden?");
    ASSERT_EQ(dialog->buttons().size(), 3u);
    // Only the beginning is compared, because the free space of the machine running the test may
    // follow.
    EXPECT_TRUE(dialog->buttons()[0]->text().startsWith("Auf diesem Computer"));
    EXPECT_TRUE(dialog->buttons()[1]->text().startsWith("Auf „SSD“"));
    QTest::mouseClick(dialog->buttons()[1], Qt::LeftButton);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"setup(SSD)"});
    // The closed dialog is deleted later, and no event loop runs between these lines, so the
    // deletion is carried out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->dialog(), nullptr);

    // Two more rounds: button 0 is this computer and adds "setup(Mac)", while "Abbrechen" adds
    // nothing.
    QTest::mouseClick(view->primaryButton()->button(), Qt::LeftButton);
    QTest::mouseClick(view->dialog()->buttons()[0], Qt::LeftButton);
    QTest::mouseClick(view->primaryButton()->button(), Qt::LeftButton);
    QTest::mouseClick(view->dialog()->button("Abbrechen"), Qt::LeftButton);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"setup(SSD)", "setup(Mac)"}));
}

TEST_F(GameDetailViewTest, AnUnpluggedLibraryCannotBeChosen) {
    GameItem& item = game();
    fixture.registerLibrary("SSD", fixture.folder / "unplugged");
    item.setPhase(NotInstalled{});
    auto view = page(item);
    QTest::mouseClick(view->primaryButton()->button(), Qt::LeftButton);
    // Index 0 is this computer; the libraries follow in their order.
    QPushButton* library = view->dialog()->buttons()[1];
    EXPECT_EQ(library->text(), "Auf „SSD“ (nicht angesteckt)");
    EXPECT_FALSE(library->isEnabled());

    view->dialog()->reject();
    // Ready brings the move entries into the menu, where the same unplugged library is listed but
    // disabled.
    item.setPhase(Ready{});
    QAction* move = entry(*view, "Auf „SSD“ verschieben …");
    ASSERT_NE(move, nullptr);
    EXPECT_FALSE(move->isEnabled());
}

TEST_F(GameDetailViewTest, MoveConfirmationMovesOnlyOnVerschieben) {
    // An existing folder is what makes the library count as plugged in.
    std::filesystem::create_directories(fixture.folder / "ssd");
    GameItem& item = game();
    fixture.registerLibrary("SSD", fixture.folder / "ssd");
    item.setPhase(Ready{});
    auto view = page(item);
    // The free space is measured off the main thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.model->freeSpace(fixture.folder / "ssd").has_value(); }));
    entry(*view, "Auf „SSD“ verschieben …")->trigger();
    ASSERT_NE(view->dialog(), nullptr);
    EXPECT_EQ(view->dialog()->titleLabel()->text(), "Spiel auf „SSD“ verschieben?");
    // This clause appears only with known free space, so it shows that the measured value reached
    // the dialog.
    EXPECT_TRUE(view->dialog()->messageLabel()->text().contains(", am Ziel "));
    // Escape must count as cancelling: the dialog goes and no move is recorded.
    QTest::keyClick(view->dialog(), Qt::Key_Escape);
    EXPECT_TRUE(recorder.calls.empty());

    entry(*view, "Auf „SSD“ verschieben …")->trigger();
    QTest::mouseClick(view->dialog()->button("Verschieben"), Qt::LeftButton);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"move(SSD)"});
}

TEST_F(GameDetailViewTest, UninstallButtonsAndTheDirectEntries) {
    GameItem& item = game();
    item.setPhase(Ready{});
    auto view = page(item);
    entry(*view, "Spiel deinstallieren …")->trigger();
    QTest::mouseClick(view->dialog()->button("Spieldateien löschen"), Qt::LeftButton);
    entry(*view, "Spiel deinstallieren …")->trigger();
    QTest::mouseClick(view->dialog()->button("Spiel und Container löschen"), Qt::LeftButton);
    entry(*view, "Spiel deinstallieren …")->trigger();
    QTest::mouseClick(view->dialog()->button("Abbrechen"), Qt::LeftButton);
    // This entry and the three after it ask nothing and call their action at once.
    entry(*view, "Beenden erzwingen")->trigger();
    entry(*view, "Steam öffnen")->trigger();
    entry(*view, "Spieldaten im Dateimanager zeigen")->trigger();
    entry(*view, "Installation erneut ausführen")->trigger();
    // Each opening of the uninstall dialog records "measure" first, as the container size stays
    // unknown here; the cancelled round adds only that. Running the setup again goes to this
    // computer without a question, as no library is registered.
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"measure", "uninstall(files)", "measure", "uninstall(all)", "measure",
                                        "forceStop", "openStore", "revealData", "setup(Mac)"}));
    // Offered while the game runs, too.
    item.setPhase(Running{});
    EXPECT_NE(entry(*view, "Beenden erzwingen"), nullptr);
    EXPECT_EQ(entry(*view, "Spiel deinstallieren …"), nullptr);
}

TEST_F(GameDetailViewTest, UninstallNamesTheContainersSizeOnceItIsMeasured) {
    GameItem& item = game();
    item.setPhase(Ready{});
    auto view = page(item);
    // Both a missing size and 0 count as not measured yet, so both must start a measurement.
    for (std::optional<int64_t> unknown : {std::optional<int64_t>(), std::optional<int64_t>(0)}) {
        recorder.calls.clear();
        item.setContainerBytes(unknown);
        entry(*view, "Spiel deinstallieren …")->trigger();
        EXPECT_EQ(recorder.calls, std::vector<std::string>{"measure"});
        // The dialog opens at once without a size and does not wait for the measurement.
        EXPECT_FALSE(view->dialog()->messageLabel()->text().contains(" MB)"));
        // Stands in for the measurement's result, arriving while the dialog is open: its message
        // must pick up the size. 696,000,000 bytes read 696 MB.
        item.setContainerBytes(696'000'000);
        EXPECT_TRUE(view->dialog()->messageLabel()->text().contains("bleiben im Container (696 MB) – "));
        view->dialog()->reject();
    }
    // A known size is shown at once and not measured again.
    recorder.calls.clear();
    entry(*view, "Spiel deinstallieren …")->trigger();
    EXPECT_TRUE(view->dialog()->messageLabel()->text().contains("(696 MB)"));
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(GameDetailViewTest, AGameDroppedUnderAnOpenDialogLeavesThePageStanding) {
    // Owned by the test and not by the fixture, so that it can be destroyed while the page still
    // shows it.
    auto item = std::make_unique<GameItem>(JSONCoding::decode<Recipe>(test::RecipeText{}.json()), std::nullopt,
                                           fixture.model.get());
    item->setPhase(Ready{});
    auto view = page(*item);
    QSignalSpy ended(view.get(), &GameDetailView::presentationsEnded);
    entry(*view, "Spiel deinstallieren …")->trigger();
    ASSERT_TRUE(view->isPresenting());
    item.reset();  // a reload dropped the game
    // Two passes: the first delivers what is queued, the second carries out deferred deletions,
    // which Qt does outside an event loop only when asked for that event type.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view->isPresenting());
    // The end is announced exactly once, although the user closed nothing.
    EXPECT_EQ(ended.count(), 1);
    // Only the measurement from opening the dialog: a game that vanishes must not count as a
    // confirmed uninstall.
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"measure"});
    // The page lives on with a null game and an empty menu, so callers have to check game() before
    // using it.
    EXPECT_EQ(view->game(), nullptr);
    EXPECT_TRUE(view->menu()->actions().isEmpty());
}

TEST_F(GameDetailViewTest, OutsideTextIsShownAsPlainText) {
    GameItem& item = game("steam", "<b>Fett</b>");
    item.setPhase(Failed{"<i>kaputt</i>"});
    auto view = page(item);
    // By default a QLabel detects rich text by itself and would draw this in italics; only the
    // plain format keeps the tags as characters.
    EXPECT_EQ(view->statusDetail()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->statusDetail()->text(), "<i>kaputt</i>");
    entry(*view, "Spiel deinstallieren …")->trigger();
    EXPECT_EQ(view->dialog()->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->dialog()->titleLabel()->text(), "<b>Fett</b> deinstallieren?");

    // An ampersand in a library name is shown, not taken as a shortcut mark.
    view->dialog()->reject();
    std::filesystem::create_directories(fixture.folder / "ssd");
    fixture.registerLibrary("A&B", fixture.folder / "ssd");
    item.setPhase(Ready{});
    // Qt reads a single & as the mark of a shortcut letter and && as a real ampersand, so the
    // stored text is doubled and the screen shows "A&B". The buttons of the install dialog below
    // need the same.
    EXPECT_NE(entry(*view, "Auf „A&&B“ verschieben …"), nullptr);
    item.setPhase(NotInstalled{});
    QTest::mouseClick(view->primaryButton()->button(), Qt::LeftButton);
    EXPECT_TRUE(view->dialog()->buttons()[1]->text().startsWith("Auf „A&&B“"));
}

TEST_F(GameDetailViewTest, LiveValuesOnlyWhileRunning) {
    GameItem& item = game();
    auto view = page(item);
    // The page must be on screen, since isVisible() is false for each child of an unshown window.
    view->show();
    item.setPhase(Running{});
    item.setSessionWarnings(1);
    EXPECT_TRUE(view->liveStats()->isVisible());
    // One direct child per live value. The warning set after the phase refreshes them, and a
    // refresh that left the old widgets in place would count more than four.
    EXPECT_EQ(view->liveStats()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 4);
    item.setPhase(Stopping{});
    EXPECT_FALSE(view->liveStats()->isVisible());
    EXPECT_EQ(view->statusTitle()->text(), "Wird beendet");
}

// A busy log reaches the page many times a second: a line changes the status
// detail and nothing else, and the cards keep their widgets.
TEST_F(GameDetailViewTest, ALogLineChangesOnlyTheStatusLine) {
    GameItem& item = game();
    // In this phase the status detail shows the last log line, which is what the test watches.
    item.setPhase(Stopping{});
    auto view = page(item);
    view->show();
    auto widgets = [&] {
        // A QPointer turns null when its widget is deleted, so a rebuilt card is noticed even if a
        // new widget lands at the old address.
        QList<QPointer<QWidget>> all;
        for (QWidget* card : {view->sessionCard(), view->systemCard(), view->liveStats()}) {
            for (QWidget* widget : card->findChildren<QWidget*>()) {
                all.append(widget);
            }
        }
        return all;
    };
    const QList<QPointer<QWidget>> before = widgets();
    // Two empty lists would be equal too, and the comparison below would prove nothing.
    ASSERT_FALSE(before.isEmpty());
    for (int line = 0; line < 600; ++line) {
        item.appendLog("Zeile " + std::to_string(line));
    }
    // Read with no event loop run since the loop, so a line must reach the label directly.
    // Counting starts at 0, so the last of 600 lines is 599.
    EXPECT_EQ(view->statusDetail()->text(), "Zeile 599");
    // Carries out deletions that were only put off, so that a replaced widget cannot pass as kept.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(widgets(), before);
    EXPECT_TRUE(std::none_of(before.begin(), before.end(), [](const QPointer<QWidget>& w) { return w.isNull(); }));
}

TEST_F(GameDetailViewTest, ShowingThePageRecomputesAnIdlePhaseOnly) {
    GameItem& item = game();
    auto view = page(item);
    // A running game is not idle, so showing the page must leave its phase alone.
    item.setPhase(Running{});
    view->show();
    EXPECT_EQ(item.phase(), Phase(Running{}));
    view->hide();
    // An old failure is idle: showing the page again works the phase out afresh, and the error
    // text goes with it.
    item.setPhase(Failed{"alt"});
    view->show();
    EXPECT_EQ(item.phase(), Phase(NotInstalled{}));  // no store files in the fixture
}

}  // namespace
}  // namespace klt
