/*
 * Checks the symbol, words and colour that statusBadgeLook derives from a game's phase, an
 * optional download progress and an optional activity text. One table holds inputs and expected
 * results, and a single loop compares the three parts of the look for each row.
 */
#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/StatusBadgeLook.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

TEST(StatusBadgeLookTest, EachPhaseHasItsSymbolWordsAndColour) {
    struct Case {
        GamePhase::Phase phase;
        std::optional<double> progress;
        std::optional<std::string> activity;
        const char* symbol;
        const char* text;
        QColor colour;
    };
    // The messages inside the phases do not reach the badge: a failure of 400 characters still
    // reads "Fehler". An activity does replace the words, as in the second row. Progress is cut
    // off, not rounded, so 0.427 gives 42 % and 0.999 gives 99 %; at 1.0 the text falls back to
    // "Nicht installiert". A progress of 0.0 differs from none and shows "Lädt 0 %".
    const Case cases[] = {
        {GamePhase::SettingUp{"Lade Engine …"}, {}, {}, "hourglass", "Wird installiert", AppStyle::grey()},
        {GamePhase::SettingUp{"12 %"}, {}, "Wird verschoben", "hourglass", "Wird verschoben", AppStyle::grey()},
        {GamePhase::Launching{"Startet Steam …"}, {}, {}, "hourglass", "Startet", AppStyle::grey()},
        {GamePhase::Failed{std::string(400, 'x')}, {}, {}, "exclamationmark.triangle.fill", "Fehler", AppStyle::red()},
        {GamePhase::NeedsAppUpdate{"Braucht Kaltris 0.2"},
         {},
         {},
         "arrow.down.app.fill",
         "App-Update nötig",
         AppStyle::orange()},
        {GamePhase::LibraryOffline{"Spiele-SSD"},
         {},
         {},
         "externaldrive.badge.xmark",
         "Nicht verbunden",
         AppStyle::orange()},
        {GamePhase::Unknown{}, {}, {}, "wrench.and.screwdriver.fill", "…", AppStyle::grey()},
        {GamePhase::NeedsSetup{}, {}, {}, "wrench.and.screwdriver.fill", "Installieren", AppStyle::grey()},
        {GamePhase::NotInstalled{}, {}, {}, "arrow.down.circle.fill", "Nicht installiert", AppStyle::grey()},
        {GamePhase::NotInstalled{}, 0.0, {}, "arrow.down.circle.fill", "Lädt 0 %", AppStyle::grey()},
        {GamePhase::NotInstalled{}, 0.427, {}, "arrow.down.circle.fill", "Lädt 42 %", AppStyle::grey()},
        {GamePhase::NotInstalled{}, 0.999, {}, "arrow.down.circle.fill", "Lädt 99 %", AppStyle::grey()},
        {GamePhase::NotInstalled{}, 1.0, {}, "arrow.down.circle.fill", "Nicht installiert", AppStyle::grey()},
        {GamePhase::Ready{},
         0.5,
         {},
         "checkmark.circle.fill",
         "Bereit",
         AppStyle::green()},  // progress only counts while not installed
        {GamePhase::Running{}, {}, {}, "play.circle.fill", "Läuft", AppStyle::blue()},
        {GamePhase::Stopping{}, {}, {}, "hourglass", "Wird beendet", AppStyle::grey()},
    };
    for (const Case& c : cases) {
        StatusBadgeLook look = statusBadgeLook(c.phase, c.progress, c.activity);
        // Names the row in a failure message; -1 stands for no progress, which keeps such a row
        // apart from one with a progress of 0.
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.progress.value_or(-1)));
        EXPECT_EQ(look.symbol.toStdString(), c.symbol);
        EXPECT_EQ(look.text.toStdString(), c.text);
        EXPECT_EQ(look.colour, c.colour);
    }
}

}  // namespace
}  // namespace klt
