/*
 * Builds a complete game page from a recipe text, takes its one GameItem through three phases and
 * saves what the page draws in each. The same view stays open all the while, so the pictures also
 * show it following the phase. Only the window's exposure and the saving are checked; the look is
 * left to the eye.
 */
#include "KaltrisApp/Screens/GameDetailView.h"

#include "KaltrisApp/Screens/AppStyle.h"
#include "ScreenFixture.h"
#include "Support/RecipeText.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace klt {
namespace {

using namespace GamePhase;

// The page in three phases as PNGs in "screenshots" of the working folder
// (the build folder under CTest), to be looked at; under Xvfb with
// QT_QPA_PLATFORM=xcb they show the real window system's drawing.
TEST(GameDetailScreenshotTest, ThreePhases) {
    test::ScreenFixture fixture;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    AppStyle::applyDarkScheme(*qApp);
    GameItem& item = fixture.game(
        test::RecipeText{.title = "Halbwertszeit 2",
                         .extra = R"json(, "subtitle": {"de": "Ein Physiker, ein Brecheisen und sehr viel Ärger"},
          "graphicsProfiles": [{"id": "dxvk", "title": {"de": "DXVK (empfohlen)"}, "default": true,
                                "components": ["dxvk@2.3"]},
                               {"id": "wined3d", "title": {"de": "WineD3D"}, "components": []}],
          "displayPresets": [{"id": "native", "title": {"de": "Volle Auflösung"}, "retina": true,
                              "resolution": "native"}])json"}
            .json());
    // The container size and the last session are not part of the recipe, so they are set on the
    // item to fill their cards.
    item.setContainerBytes(1'250'000'000);
    item.setLastSession(SessionSummary{
        .start = Date{1'797'600'000}, .minutes = 47, .maxFootprintMB = 6400, .avgCPU = 63.2, .warnings = 1});
    GameDetailView view(item, *fixture.model, GameActions{});
    view.resize(1180, 980);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Saving an image creates no folders, so this one must exist first; an existing one is left as
    // it is.
    QDir().mkpath("screenshots");

    struct Shot {
        Phase phase;
        const char* name;
    };
    const Shot shots[] = {{NotInstalled{}, "notInstalled"}, {Ready{}, "ready"}, {Running{}, "running"}};
    for (const Shot& shot : shots) {
        item.setPhase(shot.phase);
        // The live values show only while the game runs. Running is the last shot, so they cannot
        // reach the other pictures.
        if (std::holds_alternative<Running>(shot.phase)) {
            item.setCurrentMinute(12);
            item.setCurrentFootprintMB(5734);
            item.setCurrentCPU(71.4);
            item.setSessionWarnings(2);
        }
        // Lets the event loop run, so that layout and pending repaints are done before the grab.
        QTest::qWait(100);
        QString file = QStringLiteral("screenshots/GameDetail-%1.png").arg(shot.name);
        EXPECT_TRUE(view.grab().save(file)) << file.toStdString();
    }
    QLocale::setDefault(QLocale::c());
}

}  // namespace
}  // namespace klt
