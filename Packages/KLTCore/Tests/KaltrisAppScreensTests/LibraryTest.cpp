/*
 * Tests the library window against a catalog cached on disk: the grid of cards, opening and
 * leaving game pages, the remembered game, error and memory notices, consent requests, and
 * reloading and quitting. A typical test makes a fixture, then a model from its services, then the
 * root or window on that model, and shows it before looking at widgets. The fixture has to come
 * first, because it sets the data root and the settings folder that the model reads. Where the
 * real game page is not needed, a plain widget that records its game takes its place.
 */
#include "KaltrisApp/Model/AppModel.h"
#include "KaltrisApp/Screens/AppPages.h"
#include "KaltrisApp/Screens/AppWindows.h"
#include "KaltrisApp/Screens/ConsentSheet.h"
#include "KaltrisApp/Screens/CoverGrid.h"
#include "KaltrisApp/Screens/GameCard.h"
#include "KaltrisApp/Screens/LibraryGrid.h"
#include "KaltrisApp/Screens/LibraryRoot.h"
#include "KaltrisApp/Screens/LibraryWindow.h"
#include "KaltrisApp/Screens/MemoryBanner.h"
#include "KaltrisApp/Screens/RemoteImage.h"
#include "KaltrisApp/Screens/StatusBadge.h"
#include "LibraryFixture.h"
#include "Support/RecipeText.h"

#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <filesystem>

namespace klt {
namespace {

using test::LibraryFixture;

// Stands in for the game page: remembers which game it was made for.
struct PageLog {
    // Ids in the order in which pages were made, so a test can also tell that no page was made.
    std::vector<std::string> opened;
    std::function<void()> back;

    // The returned function keeps a pointer to this log, so the log must outlive the root that
    // uses it. The page carries the game's id as its object name, by which tests recognise it.
    LibraryRoot::PageMaker maker() {
        return [this](GameItem& game, std::function<void()> goBack) {
            opened.push_back(game.id());
            // Kept so that a test can go back as the page's own button would. A newly made page
            // replaces the callback of the one before.
            back = std::move(goBack);
            auto* page = new QWidget;
            page->setObjectName(QString::fromStdString(game.id()));
            return page;
        };
    }
};

// Sets the German locale for the texts and number formats the tests compare, and restores the C
// locale after each test, also after a failed assert.
class LibraryTest : public testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Reads the cards the grid has made so far, so for a long list it returns part of the titles.
    std::vector<std::string> cardTitles(const LibraryRoot& root) const {
        std::vector<std::string> titles;
        for (GameCard* card : root.library()->grid()->cards()) {
            titles.push_back(card->titleLabel()->fullText().toStdString());
        }
        return titles;
    }

    // A member of the fixture, so it outlives the roots that the tests create as local variables.
    PageLog pages;
};

TEST_F(LibraryTest, TheGridShowsTheModelsGamesInOrderWithTitlesAsPlainText) {
    LibraryFixture fixture({{"Alpha"}, {"<b>Fett</b> & Co"}, {"Gamma"}});
    AppModel model(fixture.services());
    LibraryRoot root(&model, pages.maker(), [] {});
    root.resize(1080, 700);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));

    // The markup in the second title must come back character for character. Shown as rich text it
    // would turn bold and lose its tags.
    EXPECT_EQ(cardTitles(root), (std::vector<std::string>{"Alpha", "<b>Fett</b> & Co", "Gamma"}));
    for (GameCard* card : root.library()->grid()->cards()) {
        EXPECT_EQ(card->titleLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(card->storeLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(card->storeLabel()->text(), "Steam");
        EXPECT_EQ(card->cover()->placeholderTitle(), card->titleLabel()->fullText());
    }
    EXPECT_FALSE(root.library()->errorLine()->isVisible());
    EXPECT_FALSE(root.library()->banner()->isVisible());

    GameItem* second = model.games()[1];
    // The changes below are checked without running the event loop, so the card has to follow the
    // model's signals directly.
    second->setPhase(GamePhase::Ready{});
    EXPECT_EQ(root.library()->grid()->cards()[1]->badge()->look().text, "Bereit");
    second->setPhase(GamePhase::NotInstalled{});
    // 42.7 percent shows as 42: the share is cut off, not rounded up to 43.
    second->setDownloadProgress(0.427);
    EXPECT_EQ(root.library()->grid()->cards()[1]->badge()->look().text, "Lädt 42 %");
    // 1.25 billion bytes show as 1,2 GB, with the German decimal comma and one decimal place.
    second->setGameBytes(1'250'000'000);
    EXPECT_EQ(root.library()->grid()->cards()[1]->storeLabel()->text(), "Steam · 1,2 GB");
}

TEST_F(LibraryTest, ALongListMakesTheCardsInViewAndTheRestAsItScrolls) {
    std::vector<LibraryFixture::Game> games;
    for (int game = 0; game < 60; ++game) {
        games.push_back({"Spiel " + std::to_string(game)});
    }
    LibraryFixture fixture(games);
    AppModel model(fixture.services());
    LibraryRoot root(&model, pages.maker(), [] {});
    root.resize(1080, 700);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    QList<GameCard*> made = root.library()->grid()->cards();
    ASSERT_FALSE(made.isEmpty());
    // Fewer than half of the 60 cards may exist before scrolling, otherwise the grid would be
    // making cards far outside the view.
    EXPECT_LT(made.size(), 30);
    EXPECT_EQ(made.front()->titleLabel()->text(), "Spiel 0");

    QScrollBar* bar = root.library()->findChild<QScrollArea*>()->verticalScrollBar();
    // Moving the bar has to make the missing cards at once, as the list is read again right after
    // it.
    bar->setValue(bar->maximum());
    GameCard* last = root.library()->grid()->cards().back();
    EXPECT_EQ(last->titleLabel()->text(), "Spiel 59");
    GameCard* first = root.library()->grid()->cards().front();
    // 60 games in ten rows means six columns, so the last card lies nine rows below the first. One
    // row step is the card's height without its margin above and below, plus a gap of 24.
    EXPECT_EQ(last->y() - first->y(), 9 * (last->height() - 2 * GameCard::margin + 24));  // the tenth row
    EXPECT_GT(last->x(), first->x());
}

TEST_F(LibraryTest, AClickOpensTheGamesPageAndBackReturns) {
    LibraryFixture fixture({{"Alpha"}, {"Beta"}});
    AppModel model(fixture.services());
    LibraryRoot root(&model, pages.maker(), [] {});
    root.resize(1080, 700);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));

    GameCard* beta = root.library()->grid()->cards()[1];
    QTest::mouseClick(beta, Qt::LeftButton, {}, beta->rect().center());
    EXPECT_EQ(pages.opened, (std::vector<std::string>{LibraryFixture::id(1)}));
    EXPECT_EQ(root.path(), (std::vector<std::string>{LibraryFixture::id(1)}));
    EXPECT_EQ(root.currentWidget()->objectName().toStdString(), LibraryFixture::id(1));

    // Calls the function that the root handed to the page maker, the same way a page's back button
    // would.
    pages.back();
    EXPECT_TRUE(root.path().empty());
    EXPECT_EQ(root.currentWidget(), root.library());

    // A game the list no longer holds gets an empty page.
    root.open("gone");
    // The count stays at 1 because the maker is not asked for an unknown id. The path still takes
    // the id, so going back works as from any other page.
    EXPECT_EQ(pages.opened.size(), 1u);
    EXPECT_EQ(root.path(), (std::vector<std::string>{"gone"}));

    // So does the open page of a game that a reload drops.
    root.back();
    root.open(LibraryFixture::id(1));
    // The index still lists the game, but without its recipe in the cache the reload cannot build
    // it and drops it.
    std::filesystem::remove(fixture.dataRoot() / "Catalog/games" / LibraryFixture::id(1) / "1/recipe.json");
    model.reload();
    ASSERT_EQ(model.games().size(), 1);
    EXPECT_EQ(root.path(), (std::vector<std::string>{LibraryFixture::id(1)}));
    // Neither the library nor a page from the maker, which would carry the game's id as its name.
    // The path stays, so the user is not thrown out of the page.
    EXPECT_NE(root.currentWidget(), root.library());
    EXPECT_TRUE(root.currentWidget()->objectName().isEmpty());
}

TEST_F(LibraryTest, TheWindowIsNamedAfterTheGameWhosePageIsShown) {
    LibraryFixture fixture({{"Alpha"}, {"Beta"}});
    AppModel model(fixture.services());
    LibraryWindow window(&model, AppPages::gamePage(model), [] {});
    EXPECT_EQ(window.windowTitle(), "Kaltris");
    window.root()->open(LibraryFixture::id(1));
    EXPECT_EQ(window.windowTitle(), "Beta");
    // An unknown id has no title to show, so the window falls back to the app's name. The page is
    // stacked on top of Beta's, which is why the first step back names Beta again.
    window.root()->open("gone");
    EXPECT_EQ(window.windowTitle(), "Kaltris");
    window.root()->back();
    EXPECT_EQ(window.windowTitle(), "Beta");
    window.root()->back();
    EXPECT_EQ(window.windowTitle(), "Kaltris");
}

TEST_F(LibraryTest, TheRememberedGameOpensWhenTheWindowShows) {
    LibraryFixture fixture({{"Alpha"}, {"Beta"}});
    AppModel model(fixture.services());
    // Written after the fixture has redirected the settings and before the root exists, since the
    // root opens the remembered game when it is first shown.
    QSettings("Kaltris", "Kaltris").setValue("openGame", QString::fromStdString(LibraryFixture::id(1)));
    LibraryRoot root(&model, pages.maker(), [] {});
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    EXPECT_EQ(root.path(), (std::vector<std::string>{LibraryFixture::id(1)}));
    EXPECT_EQ(QSettings("Kaltris", "Kaltris").value("openGame").toString().toStdString(), LibraryFixture::id(1));
    // Going back, then the window coming back from the task bar, does not reopen it.
    root.back();
    QShowEvent restored;
    // Qt marks events from the window system as spontaneous, as when a minimised window returns.
    // The show() call above gave a non-spontaneous one, and that is how the two are told apart.
    QSpontaneKeyEvent::setSpontaneous(&restored);
    // QWidget declares event() protected, while it is public in QObject, hence the cast.
    static_cast<QObject&>(root).event(&restored);  // sendEvent would make it non-spontaneous
    EXPECT_TRUE(root.path().empty());

    // A remembered id that the list does not hold is ignored at start, whereas open() with such an
    // id shows an empty page.
    QSettings("Kaltris", "Kaltris").setValue("openGame", "unbekannt");
    LibraryRoot other(&model, pages.maker(), [] {});
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    EXPECT_TRUE(other.path().empty());
}

TEST_F(LibraryTest, WithoutACatalogTheErrorLineAndTheMemoryBannerShow) {
    LibraryFixture fixture({});
    // Without the index there is nothing to list, although the fixture recorded a recent update.
    // The empty list makes the model start one anyway.
    std::filesystem::remove(fixture.dataRoot() / "Catalog" / "index.json");
    // The update that an empty list starts fails on a folder that is not there.
    std::filesystem::path folder = fixture.dataRoot() / "kein-Katalog";
    // Must be set before the model is made, because the update it starts reads this address.
    QSettings("Kaltris", "Kaltris")
        .setValue("catalogURL", QUrl::fromLocalFile(QString::fromStdString(folder.string())).toString());
    AppModel model(fixture.services({"Swap ist voll.", "Chrome belegt 3,1 GB."}));
    LibraryRoot root(&model, pages.maker(), [] {});
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    EXPECT_TRUE(root.library()->grid()->cards().isEmpty());
    EXPECT_TRUE(root.library()->errorLine()->isVisible());
    // The error line is already visible while the update runs. Its final text is there once the
    // update has ended, so the text is read after this wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isUpdatingCatalog(); }, 10'000));
    QString error = root.library()->errorLine()->text();
    EXPECT_TRUE(error.startsWith("Katalog konnte nicht geladen werden (")) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromStdString(folder.string()))) << error.toStdString();
    EXPECT_EQ(root.library()->errorLine()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(root.library()->banner()->isVisible());
    EXPECT_EQ(root.library()->banner()->warnings(), (QStringList{"Swap ist voll.", "Chrome belegt 3,1 GB."}));
    // An empty list of warnings hides the banner at once, without a new memory check.
    model.setMemoryWarnings({});
    EXPECT_FALSE(root.library()->banner()->isVisible());
}

TEST_F(LibraryTest, TheConsentSheetShowsEachRequestAndOnlyItsButtonsAnswer) {
    LibraryFixture fixture({{"Alpha"}});
    AppModel model(fixture.services());
    LibraryRoot root(&model, pages.maker(), [] {});
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    root.open(LibraryFixture::id(0));  // the sheet belongs to the window, not to the page

    std::vector<bool> answers;
    ComponentEntry component{.id = "dxmt", .license = "MIT"};
    // Two requests before the first answer: one sheet is shown and the second request waits in a
    // queue.
    model.requestConsent(component, std::nullopt, [&](bool agreed) { answers.push_back(agreed); });
    model.requestConsent(component, std::nullopt, [&](bool agreed) { answers.push_back(agreed); });
    // A sheet may be deleted once it is answered. The guarded pointer then turns null instead of
    // dangling.
    QPointer<ConsentSheet> first = root.consentSheet();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // In an ordinary dialog Return accepts and Escape rejects. Consent must be a deliberate click,
    // so neither key may give an answer.
    QTest::keyClick(first, Qt::Key_Return);
    QTest::keyClick(first, Qt::Key_Escape);
    EXPECT_TRUE(answers.empty());

    QTest::mouseClick(first->agreeButton(), Qt::LeftButton);
    // One round of the event loop, in which the answered sheet goes and the next request gets its
    // own.
    QTest::qWait(0);
    EXPECT_EQ(answers, (std::vector<bool>{true}));
    ASSERT_NE(root.consentSheet(), nullptr);
    EXPECT_NE(root.consentSheet(), first.data());  // the queued request gets a new sheet
    QTest::mouseClick(root.consentSheet()->declineButton(), Qt::LeftButton);
    QTest::qWait(0);
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    // The queue is empty after the second answer, so no sheet is left.
    EXPECT_EQ(root.consentSheet(), nullptr);
}

TEST_F(LibraryTest, ReloadRebuildsFromTheCacheAndTheLastWindowQuits) {
    LibraryFixture fixture({{"Alpha"}});
    AppModel model(fixture.services());
    int settingsMade = 0;
    AppWindows windows(&model, pages.maker(), [&](AppModel&) {
        ++settingsMade;
        return new QWidget;
    });
    windows.library()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.library()));
    EXPECT_EQ(cardTitles(*windows.library()->root()), (std::vector<std::string>{"Alpha"}));
    // The library itself gets at least 1080 x 700; the menu bar comes on top.
    windows.library()->resize(100, 100);
    // The requested 100 x 100 is below the minimum, so the window has to stay large enough for its
    // content.
    EXPECT_GE(windows.library()->root()->width(), 1080);
    EXPECT_GE(windows.library()->root()->height(), 700);

    // The recipe changes in the cache; Ctrl+R shows it without an update.
    GameItem* alpha = model.games()[0];
    // Overwrites the recipe under the same id and version. The index stays as it is and its
    // signature still fits.
    test::writeFile(fixture.dataRoot() / "Catalog/games" / LibraryFixture::id(0) / "1/recipe.json",
                    test::RecipeText{.id = LibraryFixture::id(0), .title = "Alpha II"}.json());
    QTest::keyClick(windows.library(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(cardTitles(*windows.library()->root()), (std::vector<std::string>{"Alpha II"}));
    // The reload updates the existing item in place. Pages and cards hold pointers to it, which a
    // new object would leave dangling.
    EXPECT_EQ(model.games()[0], alpha);
    EXPECT_FALSE(model.isUpdatingCatalog());

    windows.openSettings();
    windows.openSettings();
    // The second call brings back the existing window instead of making another.
    EXPECT_EQ(settingsMade, 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.settings()));
    // As a child of the library window it would close together with it, so it has to be a
    // top-level window.
    EXPECT_EQ(windows.settings()->parentWidget(), nullptr);

    // Closing the library leaves the app running while the settings window is open.
    bool runningAfterLibraryClosed = false;
    // Both timers fire inside exec() below. The library closes first; the settings window follows
    // 200 ms later.
    QTimer::singleShot(0, windows.library(), [&] { windows.library()->close(); });
    // Runs if the app is still alive after the library has closed. Had that close ended the event
    // loop, the flag would stay false.
    QTimer::singleShot(200, windows.settings(), [&] {
        runningAfterLibraryClosed = true;
        windows.settings()->close();
    });
    // Ends a hanging run after ten seconds with exit code 2, so the comparison with 0 fails
    // instead of the test blocking for good.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    safety.start(10'000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(runningAfterLibraryClosed);
}

}  // namespace
}  // namespace klt
