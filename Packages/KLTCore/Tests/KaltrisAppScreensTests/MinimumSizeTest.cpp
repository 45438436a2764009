// The screens at the main window's minimum size, with the longest texts each
// phase shows: nothing is cut.
#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/AppWindows.h"
#include "KaltrisApp/Screens/BackBar.h"
#include "KaltrisApp/Screens/CircleToolbarButton.h"
#include "KaltrisApp/Screens/ConfirmationDialog.h"
#include "KaltrisApp/Screens/CoverGrid.h"
#include "KaltrisApp/Screens/DetailDialogs.h"
#include "KaltrisApp/Screens/GameCard.h"
#include "KaltrisApp/Screens/GameDetailView.h"
#include "KaltrisApp/Screens/LibraryGrid.h"
#include "KaltrisApp/Screens/LibraryPicker.h"
#include "KaltrisApp/Screens/LibraryWindow.h"
#include "KaltrisApp/Screens/RemoteImage.h"
#include "KaltrisApp/Screens/SettingsView.h"
#include "KaltrisApp/Screens/TextFit.h"
#include "KaltrisApp/Screens/TextStyle.h"
#include "LibraryFixture.h"
#include "ScreenFixture.h"
#include "SteamGameFacts.h"
#include "Support/RecipeText.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "QStringPrinting.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

using namespace GamePhase;

// Every visible label whose text is larger than the label: as "text (w × h in w × h)".
QStringList cutLabels(const QWidget& window) {
    QStringList cut;
    // The search goes through all levels of children. Visibility is taken relative to the window,
    // so a label in a hidden part is skipped, whether or not the window itself is on screen.
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().isEmpty()) {
            continue;
        }
        // Without frame and margins: only this area is left for the text.
        QRect area = label->contentsRect();
        QFontMetrics metrics(label->font());
        QStringList lines = label->text().split(QLatin1Char('\n'));
        int wide = 0;
        for (const QString& line : lines) {
            wide = std::max(wide, metrics.horizontalAdvance(line));
        }
        // The last line needs only its height, each line before it the full line spacing. With a
        // spacing of 20 and a height of 18, three lines need 2 × 20 + 18 = 58.
        int high = static_cast<int>(lines.size() - 1) * metrics.lineSpacing() + metrics.height();
        // A label that wraps may have lines wider than itself, so only the height it needs at its
        // current width counts. For such a label the width in the report is that of the unwrapped
        // text.
        bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                      : wide <= area.width() && high <= area.height();
        if (!fits) {
            cut << QStringLiteral("%1 (%2 × %3 in %4 × %5)")
                       .arg(label->text())
                       .arg(wide)
                       .arg(high)
                       .arg(area.width())
                       .arg(area.height());
        }
    }
    return cut;
}

// The part of the widget that its ancestors up to the window leave visible.
QRect unclipped(const QWidget& widget, const QWidget& window) {
    // All rectangles are in the window's coordinates, so they can be intersected directly. The
    // window must be an ancestor of the widget, as mapTo() requires.
    QRect shown(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    for (const QWidget* ancestor = widget.parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        // Each ancestor clips what lies outside it. A widget scrolled fully out of view ends up
        // with an empty rectangle. The window clips too, and then the walk stops.
        shown &= QRect(ancestor->mapTo(&window, QPoint(0, 0)), ancestor->size());
        if (ancestor == &window) {
            break;
        }
    }
    return shown;
}

// Runs each test with German number formats and the dark style, since both the texts and the style
// decide how much room a label needs.
class MinimumSizeTest : public testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        AppStyle::applyDarkScheme(*qApp);
    }
    // The default locale belongs to the whole process, so it goes back to C for the tests that
    // follow.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(MinimumSizeTest, FittedTextWrapsAndEndsInAnEllipsisWhereItStillDoesNotFit) {
    QFont font = TextStyle::font(TextStyle::Title2);
    font.setWeight(QFont::Bold);
    QFontMetrics metrics(font);
    struct Case {
        QString text;
        int maxLines;
        bool shortened;
    };
    // In turn: a short title, one that fits by wrapping, a single word too wide for a line, a text
    // too long for three lines, and a text that fits three lines but not one.
    const Case cases[] = {
        {"Tiefsee", 3, false},
        {"Die Stadt unter dem Eis", 3, false},
        {"Sternenfeuerraumschiffkommandant", 3, true},
        {"Die Stadt unter dem Eis, zweiter Teil der großen Saga vom Nordmeer", 3, true},
        {"Die Stadt unter dem Eis", 1, true},
    };
    for (const Case& c : cases) {
        QString shown = fittedText(c.text, font, 114, c.maxLines);
        QStringList lines = shown.split(QLatin1Char('\n'));
        EXPECT_LE(lines.size(), c.maxLines) << (shown).toStdString();
        for (const QString& line : lines) {
            // Holds for shortened texts too: the ellipsis has to fit inside the 114 pixels.
            EXPECT_LE(metrics.horizontalAdvance(line), 114) << (line).toStdString();
        }
        EXPECT_EQ(shown.endsWith(QStringLiteral("…")), c.shortened) << (shown).toStdString();
        if (!c.shortened) {
            // Line breaks may only take the place of spaces. Turning them back must give the whole
            // title, so a lost or added character shows up here.
            EXPECT_EQ(QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' ')), c.text);
        }
    }
    // The placeholder takes as many lines as the cover is high.
    QString placeholder = RemoteImage::placeholderText("Die Stadt unter dem Eis, zweiter Teil der großen Saga", font,
                                                       QSize(114, 3 * metrics.lineSpacing() + 2));
    // The height holds three lines with 2 pixels to spare, so the text has three lines and two
    // breaks between them.
    EXPECT_EQ(placeholder.count(QLatin1Char('\n')), 2) << (placeholder).toStdString();
}

TEST_F(MinimumSizeTest, TheLibraryCutsNoBadgeAndNoLabel) {
    std::vector<test::LibraryFixture::Game> games;
    const char* titles[] = {"Sternenfeuerraumschiffkommandant",
                            "Die Stadt unter dem Eis, zweiter Teil der großen Saga vom Nordmeer",
                            "Gefährliche Gewässer",
                            "Eisenbahnimperium Gesamtausgabe",
                            "Tiefsee",
                            "Kartenhaus"};
    for (const char* title : titles) {
        games.push_back({title});
    }
    test::LibraryFixture fixture(games);
    AppModel model(fixture.services());
    QList<GameItem*> items = model.games();
    ASSERT_EQ(items.size(), 6);
    // Every card gets the same store and size, so that the line under each title is filled as
    // well. The recipe is a copy: the change counts only once it is set again.
    for (GameItem* item : items) {
        Recipe recipe = item->recipe();
        recipe.store.kind = "battlenet";
        item->setRecipe(recipe);
        item->setLastKnownGameBytes(61'234'000'000);
    }
    // Both factories return empty widgets, so the labels checked below come from the library
    // window alone.
    AppWindows windows(
        &model, [](GameItem&, std::function<void()>) { return new QWidget; }, [](AppModel&) { return new QWidget; });
    LibraryWindow* window = windows.library();
    // The smallest size the layout allows. The root's width is asserted below, because the line
    // breaks expected later depend on it.
    window->resize(window->minimumSizeHint());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_EQ(window->root()->width(), 1080);

    const std::vector<Phase> phases = {
        LibraryOffline{"Spiele-SSD"},
        NotInstalled{},
        NeedsAppUpdate{},
        SettingUp{},
        Stopping{},
        Failed{"x"},
        Launching{},
        Ready{},
        Running{},
        NeedsSetup{},
        SettingUp{"1"},
        Unknown{},
    };
    // Six cards show six phases at a time, so the twelve phases take two rounds. In the second,
    // start is 6, and the card at index 2 gets phases[8], Running.
    for (std::size_t start = 0; start < phases.size(); start += 6) {
        for (qsizetype index = 0; index < items.size(); ++index) {
            items[index]->setPhase(phases[(start + static_cast<std::size_t>(index)) % phases.size()]);
        }
        // In the first round the last card carries an activity title on top of its Failed phase.
        // The second round clears it, so that the plain phase is measured.
        items[5]->setActivityTitle(start == 0 ? std::optional<std::string>("Wird deinstalliert") : std::nullopt);
        // Runs the event loop, so that the layout requests caused by the new texts are handled
        // before anything is measured.
        QTest::qWait(20);
        QList<GameCard*> cards = window->root()->library()->grid()->cards();
        ASSERT_EQ(cards.size(), 6);
        for (GameCard* card : cards) {
            StatusBadge* badge = card->badge();
            ASSERT_TRUE(badge->isVisible()) << (badge->look().text).toStdString();
            // Two ways to lose part of a badge: the layout squeezes it below the size it asks for,
            // or an ancestor cuts it off at its edge. The first check finds one, the second the
            // other.
            EXPECT_EQ(badge->size(), badge->sizeHint()) << (badge->look().text).toStdString();
            EXPECT_EQ(unclipped(*badge, *window).size(), badge->size()) << (badge->look().text).toStdString();
            // In the cover's top right corner.
            QRect cover(card->cover()->mapTo(window, QPoint(0, 0)), card->cover()->size());
            QRect place(badge->mapTo(window, QPoint(0, 0)), badge->size());
            // Both edges come from right(), which is left + width - 1, so the difference is the
            // plain margin of 10 pixels. A cover ending at 199 has its badge ending at 189.
            EXPECT_EQ(place.right(), cover.right() - 10) << (badge->look().text).toStdString();
            EXPECT_EQ(place.top(), cover.top() + 10) << (badge->look().text).toStdString();
        }
        EXPECT_EQ(cutLabels(*window).join(" | ").toStdString(), "");
    }
    GameCard* card = window->root()->library()->grid()->cards()[1];
    // The long title must end in an ellipsis after one line break, that is, on the second line.
    EXPECT_TRUE(card->titleLabel()->text().endsWith(QStringLiteral("…"))) << (card->titleLabel()->text()).toStdString();
    EXPECT_EQ(card->titleLabel()->text().count(QLatin1Char('\n')), 1);
    EXPECT_EQ(card->storeLabel()->fullText(), "Battle.net · ca. 61,2 GB");
}

TEST_F(MinimumSizeTest, TheGamePageCutsNoLabelAndItsTitlePassesUnderTheBackBar) {
    test::ScreenFixture fixture;
    GameItem& item = fixture.game(test::RecipeText{
        .title = "Die Stadt unter dem Eis, zweiter Teil",
        .extra = R"(, "subtitle": {"de": "Ein sehr langer Untertitel, der über die ganze Breite geht"})"}
                                      .json());
    GameDetailView view(item, *fixture.model, GameActions{});
    view.resize(1080, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const std::vector<Phase> phases = {
        NotInstalled{},
        Running{},  // straight from the first phase: the live tiles push the cards down
        Ready{},
        Running{},
        Launching{},
        Stopping{},
        NeedsAppUpdate{},
        NeedsSetup{},
        SettingUp{"Schritt 14 von 27: Direct3D-Komponenten werden für die Laufzeitumgebung zusammengestellt"},
        LibraryOffline{"Die externe Spiele-SSD mit dem sehr langen Namen aus dem Büro"},
        Failed{"Der Store wurde beendet, bevor das Spiel startete. Bitte den Store öffnen, anmelden und das Spiel "
               "dort einmal starten; danach hier erneut auf Spielen klicken, damit der Start überwacht wird."},
    };
    // One view goes through all phases, so each is also tested as a change from the one before it,
    // with whatever layout that one left behind.
    for (const Phase& phase : phases) {
        item.setPhase(phase);
        // Once the layout has settled.
        static_cast<void>(QTest::qWaitFor([&view] { return cutLabels(view).isEmpty(); }, 1000));
        // The wait above drops its result on purpose: if a label stays cut for the whole second,
        // this check fails and names the label with its sizes.
        EXPECT_EQ(cutLabels(view).join(" | ").toStdString(), "") << view.statusTitle()->fullText().toStdString();
    }

    // Scrolled until the title would stand beside the back button; in a
    // shorter window, so that the page scrolls that far.
    view.resize(1080, 400);
    // The new size has to reach the scroll area before its range is used below.
    QTest::qWait(50);
    auto* scroll = view.findChild<QScrollArea*>();
    QLabel* title = nullptr;
    for (QLabel* label : view.findChildren<QLabel*>()) {
        // Found by its text, as the view holds many labels. If the title were shortened here,
        // nothing would match and the assertion below would stop the test.
        if (label->text() == "Die Stadt unter dem Eis, zweiter Teil") {
            title = label;
        }
    }
    ASSERT_NE(title, nullptr);
    auto* back = view.findChild<CircleToolbarButton*>();
    ASSERT_NE(back, nullptr);
    // Measured in the scrolled page, so the value does not depend on the current scroll position.
    // With a title at 300 and a button at 20, scrolling to 280 puts them level.
    int titleTop = title->mapTo(scroll->widget(), QPoint(0, 0)).y();
    scroll->verticalScrollBar()->setValue(titleTop - back->y());
    // A scroll bar limits its value to its range. On a page too short to scroll this far the title
    // would stand lower, and the checks below would prove nothing.
    ASSERT_EQ(scroll->verticalScrollBar()->value(), titleTop - back->y());
    QTest::qWait(20);
    BackBar* bar = view.backBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->fill(), 1.0);
    // Both rectangles must be relative to the same parent for this comparison to mean anything.
    EXPECT_TRUE(bar->geometry().contains(back->geometry()));
    // Beside the button, where the title's first letters stand, only the bar shows.
    QImage shot = view.grab().toImage();
    // The point lies 12 pixels right of the button at half its height. Lightness runs from 0 to
    // 255, so a bright letter showing through would exceed the limit of 40. Widget coordinates
    // match the picture's pixels at a device pixel ratio of 1.
    QColor beside = shot.pixelColor(back->geometry().right() + 12, back->geometry().center().y());
    EXPECT_LT(beside.lightness(), 40) << beside.name().toStdString();
}

TEST_F(MinimumSizeTest, DialogsCutNoMessage) {
    DetailFacts facts = test::steamGameFacts();
    facts.title = "Die Stadt unter dem Eis, zweiter Teil der großen Saga vom Nordmeer";
    facts.sizeBytes = 61'234'000'000;
    facts.containerBytes = 696'000'000;
    // Wider buttons than message, a long message under one button, and a plain one.
    const std::vector<DialogTexts> dialogs = {
        DetailDialogs::uninstall(facts),
        DetailDialogs::libraryError(QStringLiteral("„/media/root/Spiele-SSD“ ist als exfat formatiert. Für Spiele "
                                                   "unter Wine bitte als ext4, Btrfs oder XFS formatieren "
                                                   "(Laufwerksverwaltung).")),
        DetailDialogs::move(facts, MoveTarget{}, 47'000'000'000),
        DetailDialogs::installChoice(facts, 47'000'000'000,
                                     {{QStringLiteral("Spiele-SSD aus dem Büro"), true, 812'000'000'000}}),
    };
    // Each dialog is built anew, so its size comes from its own texts and not from those of the
    // one before.
    for (const DialogTexts& texts : dialogs) {
        ConfirmationDialog dialog(texts, {}, nullptr);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        static_cast<void>(QTest::qWaitFor([&dialog] { return cutLabels(dialog).isEmpty(); }, 500));
        EXPECT_EQ(cutLabels(dialog).join(" | ").toStdString(), "") << texts.title.toStdString();
    }
}

TEST_F(MinimumSizeTest, TheSettingsWindowFitsItsRowsAfterAnAddAndARemove) {
    test::ScreenFixture fixture;
    SettingsView view(*fixture.model);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Checks the rows, then the window, then the labels. Only direct children count as rows, and
    // hidden ones are left out because the layout gives them no room.
    auto fitsAllRows = [&view] {
        for (QWidget* row : view.rows()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (row->isVisible()) {
                EXPECT_GE(row->height(), row->minimumSizeHint().height());
            }
        }
        // The height a layout with wrapping labels needs depends on its width, so it is asked for
        // at the window's current width.
        EXPECT_GE(view.height(), view.layout()->totalHeightForWidth(view.width()));
        EXPECT_EQ(cutLabels(view).join(" | ").toStdString(), "");
    };
    fitsAllRows();

    // The temporary folder has to pass for an external disk on any machine: these four answers
    // replace the system's and report an ext4 volume named SSD, without a UUID and away from the
    // home device.
    Volumes external = Volumes::system();
    external.fileSystemType = [](const auto&) { return std::optional<std::string>("ext4"); };
    external.uuid = [](const auto&) { return std::optional<std::string>(); };
    external.name = [](const auto&) { return std::optional<std::string>("SSD"); };
    external.isOnHomeDevice = [](const auto&) { return false; };
    std::filesystem::path folder =
        fixture.folder / "Spiele-SSD mit einem sehr langen Namen aus dem Büro im dritten Stock";
    std::filesystem::create_directories(folder);
    std::optional<LibraryPicker::Result> added;
    LibraryPicker::add(
        *fixture.model, folder, [&](LibraryPicker::Result result) { added = std::move(result); }, external);
    // The result comes through the callback, so the event loop runs until it is there. A refused
    // folder also gives a result, but one without a library.
    ASSERT_TRUE(QTest::qWaitFor([&] { return added.has_value(); }));
    ASSERT_TRUE(added->library);
    QTest::qWait(20);
    // One library, one remove button: the new row is there before the sizes are checked again.
    ASSERT_EQ(view.removeButtons().size(), 1);
    fitsAllRows();
    int withLibrary = view.height();

    QTest::mouseClick(view.removeButtons().front(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.addButton() != nullptr; }));  // removed off the main thread
    QTest::qWait(20);
    fitsAllRows();
    // Once the row is gone the window may shrink or stay as it is, but it must not have grown.
    EXPECT_LE(view.height(), withLibrary);
}

}  // namespace
}  // namespace klt
