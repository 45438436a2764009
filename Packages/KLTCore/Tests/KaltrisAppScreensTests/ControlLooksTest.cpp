// The app's control style: the destructive role in red, the default button in
// the accent colour, a turning spinner, focus rings and scroll bars only when
// there is something to scroll.
#include "KaltrisApp/Screens/AppControlStyle.h"
#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/CircleToolbarButton.h"
#include "KaltrisApp/Screens/ConfirmationDialog.h"
#include "KaltrisApp/Screens/GameCard.h"
#include "KaltrisApp/Screens/LibraryPicker.h"
#include "KaltrisApp/Screens/LogSheet.h"
#include "KaltrisApp/Screens/PrimaryButton.h"
#include "KaltrisApp/Screens/Spinner.h"
#include "ScreenFixture.h"
#include "Support/RecipeText.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace klt {
namespace {

// Pixels of the picture within `area` close to `colour`.
int pixelsNear(const QImage& picture, const QRect& area, const QColor& colour) {
    // The distance is the sum of the three channel differences and must stay below 60: 20 + 20 +
    // 19 counts, 20 + 20 + 20 does not. QRect's right and bottom are the last pixels inside, hence
    // the <= in both loops. The area has to lie within the picture.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            QColor pixel = picture.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) <
                60) {
                ++count;
            }
        }
    }
    return count;
}

// On a scaled display grab() returns more pixels than the widget has units. Scaling back lets the
// widget's own rectangles be used as pixel positions.
QImage picture(QWidget& widget) {
    return widget.grab().toImage().scaled(widget.size());
}

class ControlLooksTest : public testing::Test {
protected:
    void SetUp() override { AppStyle::applyDarkScheme(*qApp); }
};

TEST_F(ControlLooksTest, DestructiveEntriesAndButtonsAreRedAndTheDefaultButtonIsAccent) {
    QMenu menu;
    menu.addAction(QStringLiteral("Protokoll anzeigen"));
    AppControlStyle::markDestructive(menu.addAction(QStringLiteral("Beenden erzwingen")));
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // Both entries are measured in the same picture, so the plain one serves as the comparison: no
    // red at all there, more than 20 red pixels in the other.
    QImage shot = picture(menu);
    QList<QAction*> actions = menu.actions();
    EXPECT_EQ(pixelsNear(shot, menu.actionGeometry(actions[0]), AppStyle::red()), 0);
    EXPECT_GT(pixelsNear(shot, menu.actionGeometry(actions[1]), AppStyle::red()), 20);
    menu.hide();

    DialogTexts texts{.title = QStringLiteral("Portal deinstallieren?"),
                      .message = {},
                      .buttons = {{QStringLiteral("Spiel und Container löschen"), DialogButton::Role::destructive},
                                  {QStringLiteral("Abbrechen"), DialogButton::Role::cancel}}};
    ConfirmationDialog dialog(texts, {}, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QPushButton* remove = dialog.button(QStringLiteral("Spiel und Container löschen"));
    QPushButton* cancel = dialog.button(QStringLiteral("Abbrechen"));
    // Each button is photographed by itself, so the red of one can't be counted for the other.
    EXPECT_GT(pixelsNear(picture(*remove), remove->rect(), AppStyle::red()), 20);
    EXPECT_EQ(pixelsNear(picture(*cancel), cancel->rect(), AppStyle::red()), 0);
    // The keyboard starts on the harmless button.
    EXPECT_TRUE(cancel->hasFocus());

    // Made the default only after the focus was checked. More than half of its area must then be
    // in the accent colour, which for 100 × 30 pixels means over 1500.
    cancel->setDefault(true);
    QImage prominent = picture(*cancel);
    EXPECT_GT(pixelsNear(prominent, cancel->rect(), AppStyle::blue()), cancel->width() * cancel->height() / 2);
    // Buttons are as wide as their text and its room, not a fixed width.
    EXPECT_GE(remove->width(), remove->fontMetrics().horizontalAdvance(remove->text()) + 24);
}

TEST_F(ControlLooksTest, TheBusyViewShowsATurningSpinner) {
    PrimaryButton button;
    button.setSpec(primaryButton(GamePhase::SettingUp{"x"}));
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    Spinner* spinner = button.spinner();
    ASSERT_TRUE(spinner->isVisible());
    EXPECT_GE(spinner->width(), 16);
    // Step and picture are both taken before the wait. A changed step shows that the timer runs,
    // and a changed picture that the step is also drawn.
    int step = spinner->step();
    QImage before = picture(*spinner);
    EXPECT_TRUE(QTest::qWaitFor([&] { return spinner->step() != step; }, 1000));
    EXPECT_NE(picture(*spinner), before);

    // The same button changes from busy to ready. The spinner is only hidden, so the pointer from
    // above can still be used.
    button.setSpec(primaryButton(GamePhase::Ready{}));
    EXPECT_FALSE(spinner->isVisible());
}

TEST_F(ControlLooksTest, CardsAndToolbarButtonsShowKeyboardFocusAsAnAccentRing) {
    test::ScreenFixture fixture;
    GameItem& game = fixture.game(test::RecipeText{.title = "Portal"}.json());
    QWidget window;
    auto* card = new GameCard(&game, &window);
    auto* button = new CircleToolbarButton(
        QStringLiteral("Einstellungen"), {}, [] {}, &window);
    // Placed beside the card with a gap of 10 pixels, so that neither control covers the other.
    button->move(card->width() + 10, 0);
    window.resize(card->width() + 60, card->height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The casts give both controls one common type, which the braced list needs.
    for (QWidget* control : {static_cast<QWidget*>(card), static_cast<QWidget*>(button)}) {
        // Takes the focus away from the control tested before. Without this, the count of 0 would
        // not be a valid starting point for the ring.
        window.setFocus();
        EXPECT_EQ(pixelsNear(picture(*control), control->rect(), AppStyle::blue()), 0);
        // The reason is the one Qt passes when the Tab key moves the focus, so the control sees
        // keyboard use and not a click.
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        EXPECT_GT(pixelsNear(picture(*control), control->rect(), AppStyle::blue()), 40);
    }
}

TEST_F(ControlLooksTest, TheLogShowsAScrollBarOnlyWhenItHasMoreThanFits) {
    test::ScreenFixture fixture;
    GameItem& game = fixture.game(test::RecipeText{.title = "Portal"}.json());
    // Logged before the sheet is built, so it opens with a single line that fits without
    // scrolling.
    game.appendLog("eine Zeile");
    LogSheet sheet(&game);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_FALSE(sheet.logArea()->verticalScrollBar()->isVisible());
    // These lines arrive while the sheet is open, so it has to follow the log. The wait below
    // gives it up to a second to catch up.
    for (int line = 0; line < 200; ++line) {
        game.appendLog("Zeile " + std::to_string(line));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.logArea()->verticalScrollBar()->isVisible(); }, 1000));
}

TEST_F(ControlLooksTest, TheFolderPanelsButtonsHoldTheirTextAlsoAsTheDefault) {
    test::ScreenFixture fixture;
    QWidget window;
    window.resize(1080, 700);
    window.show();
    // Returns the panel without waiting for a choice; the callback stays empty because the panel
    // is rejected at the end.
    QFileDialog* panel = LibraryPicker::choose(*fixture.model, &window, [](auto) {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    QList<QPushButton*> buttons;
    // Hidden buttons and those without text can't cut anything off, so they are left out. The two
    // checks after the loop make sure that the list is not empty and includes the panel's own
    // accept button.
    for (QPushButton* button : panel->findChildren<QPushButton*>()) {
        if (button->isVisible() && !button->text().isEmpty()) {
            buttons.append(button);
        }
    }
    ASSERT_GE(buttons.size(), 2);
    ASSERT_TRUE(std::ranges::any_of(
        buttons, [](QPushButton* button) { return button->text() == QStringLiteral("Als Speicherort verwenden"); }));
    // Buttons are sized by their own font; a focused button becomes the default, so
    // the default is drawn in that font too, or its text runs past the edge.
    for (QPushButton* button : buttons) {
        std::string name = button->text().toStdString();
        // An icon takes its width and a gap of 4, and each side keeps 18 pixels of room: a text of
        // 90 with an icon of 16 needs 90 + 20 + 36 = 146.
        int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        int needed = button->fontMetrics().horizontalAdvance(button->text()) + icon + 2 * 18;
        EXPECT_GE(button->width(), needed) << name;
        // The same area is measured twice with only the default state changed, so the difference
        // in white pixels comes from the way the text is drawn. With 100 white pixels at first,
        // the default may have at most 159.
        button->setDefault(false);
        // The button may sit inside nested widgets while the picture shows the whole panel, so its
        // position is converted to the panel's coordinates.
        QRect area(button->mapTo(panel, QPoint(0, 0)), button->size());
        int plain = pixelsNear(picture(*panel), area, Qt::white);
        button->setDefault(true);
        int asDefault = pixelsNear(picture(*panel), area, Qt::white);
        // The accent behind the text softens its edges a little; bold ink is twice as much.
        EXPECT_LT(asDefault, plain * 1.6) << name;
    }
    panel->reject();
}

}  // namespace
}  // namespace klt
