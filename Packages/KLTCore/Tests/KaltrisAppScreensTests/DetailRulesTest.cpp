/*
 * Takes three rules through the phases of a game: the primary button, the entries of the menu, and
 * the title and detail line of the status. They are plain functions of the phase and a few facts,
 * so the tests need no window and no model. The button, menu and title tables each list the same
 * eleven phases by hand, so a new phase needs a row in each of them. Failures name the phase of
 * the row that broke.
 */
#include "KaltrisApp/Screens/DetailMenu.h"
#include "KaltrisApp/Screens/DetailStatus.h"
#include "KaltrisApp/Screens/PrimaryButtonRule.h"
#include "SteamGameFacts.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

using namespace GamePhase;
using Kind = MenuEntry::Kind;
using Spec = PrimaryButtonSpec;

TEST(PrimaryButtonRuleTest, LookAndActionPerPhase) {
    struct Case {
        Phase phase;
        QString text;
        Spec::Look look;
        Spec::Tint tint;
        Spec::Action action;
        bool isDefault;
    };
    // Status labels and busy views never carry an action; only an action button does. Playing is
    // the default and installing is not, so a stray Return cannot start an install. Failed and
    // Unknown still offer "Spielen", so neither a failed try nor a pending check locks the player
    // out.
    const Case cases[] = {
        {NeedsAppUpdate{"Braucht Kaltris 0.2"}, "App-Update nötig", Spec::Look::statusLabel, Spec::Tint::orange,
         Spec::Action::none, false},
        {LibraryOffline{"SSD"}, "„SSD“ fehlt", Spec::Look::statusLabel, Spec::Tint::orange, Spec::Action::none, false},
        {Running{}, "Läuft", Spec::Look::statusLabel, Spec::Tint::blue, Spec::Action::none, false},
        {SettingUp{"x"}, "Bitte warten …", Spec::Look::busyView, Spec::Tint::none, Spec::Action::none, false},
        {Launching{"x"}, "Bitte warten …", Spec::Look::busyView, Spec::Tint::none, Spec::Action::none, false},
        {Stopping{}, "Wird beendet …", Spec::Look::busyView, Spec::Tint::none, Spec::Action::none, false},
        {NeedsSetup{}, "Installieren", Spec::Look::actionButton, Spec::Tint::blue, Spec::Action::install, false},
        {NotInstalled{}, "Installieren", Spec::Look::actionButton, Spec::Tint::blue, Spec::Action::install, false},
        {Failed{"kaputt"}, "Spielen", Spec::Look::actionButton, Spec::Tint::green, Spec::Action::play, true},
        {Ready{}, "Spielen", Spec::Look::actionButton, Spec::Tint::green, Spec::Action::play, true},
        {Unknown{}, "Spielen", Spec::Look::actionButton, Spec::Tint::green, Spec::Action::play, true},
    };
    for (const Case& c : cases) {
        Spec spec = primaryButton(c.phase);
        SCOPED_TRACE(name(c.phase));
        EXPECT_EQ(spec.text, c.text);
        EXPECT_EQ(spec.look, c.look);
        EXPECT_EQ(spec.tint, c.tint);
        EXPECT_EQ(spec.action, c.action);
        EXPECT_EQ(spec.isDefault, c.isDefault);
    }
    // Checked apart, as the table has no column for it.
    EXPECT_TRUE(primaryButton(Running{}).largeText);
}

TEST(PrimaryButtonRuleTest, OnlySteamGamesWithALibraryAskWhereToInstall) {
    // Both conditions must hold: without a library there is only one place to install to, and for
    // Battle.net the question is not asked even with one.
    EXPECT_TRUE(installAsksForTarget("steam", true));
    EXPECT_FALSE(installAsksForTarget("steam", false));
    EXPECT_FALSE(installAsksForTarget("battlenet", true));
}

DetailFacts facts(Phase phase) {
    return test::steamGameFacts(std::move(phase));
}

// Reduces a menu to its kinds, so that order and dividers compare in one go without the texts.
std::vector<Kind> kinds(const std::vector<MenuEntry>& menu) {
    std::vector<Kind> result;
    for (const MenuEntry& entry : menu) {
        result.push_back(entry.kind);
    }
    return result;
}

TEST(DetailMenuTest, EntriesPerPhase) {
    // Each menu expected below begins with these four entries, so the part that depends on the
    // phase starts at index 4. The tests further down count on that.
    const std::vector<Kind> head = {Kind::openStore, Kind::revealData, Kind::showLog, Kind::divider};
    // Appends to a copy, so head stays the same for the next menu.
    auto with = [&](std::vector<Kind> tail) {
        std::vector<Kind> all = head;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    // Without a registered library the move entry offers a new drive instead of a library by name.
    const std::vector<Kind> moveAndUninstall =
        with({Kind::moveToNewDrive, Kind::runSetup, Kind::forceStop, Kind::divider, Kind::uninstall});
    const std::vector<Kind> uninstallOnly = with({Kind::runSetup, Kind::forceStop, Kind::divider, Kind::uninstall});
    // The second divider belongs to the uninstall entry and goes with it, so the menu doesn't end
    // on a divider.
    const std::vector<Kind> neither = with({Kind::runSetup, Kind::forceStop});
    struct Case {
        Phase phase;
        std::vector<Kind> expected;
    };
    // Moving needs Ready or Failed. With nothing installed or the library offline there is nothing
    // at hand to move, but uninstalling stays. A running or starting game offers neither, yet
    // keeps the forced stop.
    const Case cases[] = {
        {Ready{}, moveAndUninstall},
        {Failed{"x"}, moveAndUninstall},
        {NotInstalled{}, uninstallOnly},
        {LibraryOffline{"SSD"}, uninstallOnly},
        {Unknown{}, neither},
        {NeedsSetup{}, neither},
        {NeedsAppUpdate{"x"}, neither},
        {SettingUp{"x"}, neither},
        {Launching{"x"}, neither},
        {Running{}, neither},
        {Stopping{}, neither},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.phase));
        EXPECT_EQ(kinds(detailMenu(facts(c.phase), {})), c.expected);
    }
}

TEST(DetailMenuTest, TextsAndRoles) {
    DetailFacts f = facts(Ready{});
    // Only the display name changes, which shows that the first entry takes its text from the
    // facts.
    f.storeName = "Battle.net";
    std::vector<MenuEntry> menu = detailMenu(f, {});
    EXPECT_EQ(menu[0].text, "Battle.net öffnen");
    EXPECT_EQ(menu[1].text, "Spieldaten im Dateimanager zeigen");
    EXPECT_EQ(menu[2].text, "Protokoll anzeigen");
    // Indexes 3 and 7 are the dividers: 4 is the move, 5 the setup, 6 the forced stop and 8 the
    // uninstall.
    EXPECT_EQ(menu[4].text, "Auf externes Laufwerk verschieben …");
    EXPECT_EQ(menu[5].text, "Installation erneut ausführen");
    EXPECT_EQ(menu[6].text, "Beenden erzwingen");
    EXPECT_TRUE(menu[6].destructive);
    EXPECT_EQ(menu[8].text, "Spiel deinstallieren …");
    EXPECT_TRUE(menu[8].destructive);
}

TEST(DetailMenuTest, MoveEntriesFollowWhereTheFilesLie) {
    // One move entry per library, in the order of this list. The unplugged one is listed too, but
    // disabled.
    std::vector<LibraryChoice> libraries = {{"SSD", true, 5}, {"Alt", false, {}}};
    std::vector<MenuEntry> menu = detailMenu(facts(Ready{}), libraries);
    ASSERT_EQ(menu[4].kind, Kind::moveToLibrary);
    EXPECT_EQ(menu[4].text, "Auf „SSD“ verschieben …");
    EXPECT_TRUE(menu[4].enabled);
    // The index into the list passed in; it is what ties an entry to its library.
    EXPECT_EQ(menu[4].library, 0);
    EXPECT_EQ(menu[5].text, "Auf „Alt“ verschieben …");
    EXPECT_FALSE(menu[5].enabled);
    EXPECT_EQ(menu[5].library, 1);

    DetailFacts external = facts(Ready{});
    external.storageName = "SSD";
    menu = detailMenu(external, libraries);
    // With a storage name the files already lie on a library, so the way back is the single move
    // offered: the entry after it is the setup, not a move to the other library.
    EXPECT_EQ(menu[4].kind, Kind::moveToMac);
    EXPECT_EQ(menu[4].text, "Auf diesen Computer verschieben …");
    EXPECT_EQ(menu[5].kind, Kind::runSetup);

    DetailFacts fixed = facts(Ready{});
    fixed.canMove = false;
    // canMove set to false takes out the move entries although the phase and the libraries would
    // allow them, and the setup entry slides up to index 4.
    EXPECT_EQ(detailMenu(fixed, libraries)[4].kind, Kind::runSetup);
}

TEST(DetailStatusTest, TitlePerPhase) {
    struct Case {
        Phase phase;
        QString title;
    };
    // The texts inside the phases, here "x", must not show up in the title; the detail line is
    // their place.
    const Case cases[] = {
        {SettingUp{"x"}, "Wird installiert"},
        {Launching{"x"}, "Startet"},
        {Failed{"x"}, "Letzter Versuch fehlgeschlagen"},
        {NeedsAppUpdate{"x"}, "Dieses Spielpaket braucht eine neuere Kaltris-Version"},
        {LibraryOffline{"x"}, "Speicherort nicht verbunden"},
        {Unknown{}, "Status wird geprüft"},
        {NeedsSetup{}, "Noch nicht installiert"},
        {NotInstalled{}, "Nicht installiert"},
        {Ready{}, "Bereit zum Spielen"},
        {Running{}, "Läuft"},
        {Stopping{}, "Wird beendet"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DetailStatus::title(c.phase, std::nullopt), c.title) << name(c.phase);
    }
    // A title handed in replaces the phase's own. A move runs as SettingUp too and would otherwise
    // read "Wird installiert".
    EXPECT_EQ(DetailStatus::title(SettingUp{"x"}, QString("Wird verschoben")), "Wird verschoben");
}

TEST(DetailStatusTest, DetailPerPhaseAndStore) {
    struct Case {
        Phase phase;
        // Chooses between sentences in NeedsSetup and NotInstalled, where Battle.net has its own.
        QString kind;
        // Cut to whole percent and not rounded: 0.456 gives 45 % and 0.999 gives 99 %, so an
        // unfinished download never reads 100 %. 0.0 is a download that has begun, while 1.0 is
        // over and gives the same sentence as no progress at all.
        std::optional<double> progress;
        std::optional<QString> detail;
    };
    // SettingUp, Launching, Failed and NeedsAppUpdate pass on the text they carry unchanged.
    // LibraryOffline carries only a name and sets it into a sentence. Unknown and Running have no
    // detail line.
    const Case cases[] = {
        {SettingUp{"Wird auf „SSD“ verschoben … 45 %"}, "steam", {}, "Wird auf „SSD“ verschoben … 45 %"},
        {Launching{"Wird vorbereitet …"}, "steam", {}, "Wird vorbereitet …"},
        {Failed{"Fehlertext"}, "steam", {}, "Fehlertext"},
        {NeedsAppUpdate{"Braucht Kaltris 0.2"}, "steam", {}, "Braucht Kaltris 0.2"},
        {LibraryOffline{"SSD"},
         "steam",
         {},
         "Die Spieldateien liegen auf „SSD“. Bitte anstecken – Kaltris erkennt sie dann von selbst."},
        {Unknown{}, "steam", {}, std::nullopt},
        {NeedsSetup{},
         "battlenet",
         {},
         "Battle.net wird im Spiel-Container installiert – danach dort anmelden und das Spiel installieren."},
        {NeedsSetup{},
         "ubisoft",
         {},
         "Steam wird im Spiel-Container installiert; eine vorhandene CrossOver-Installation wird ohne Download "
         "übernommen."},
        {NotInstalled{}, "battlenet", 0.456, "Battle.net lädt das Spiel: 45 %"},
        {NotInstalled{}, "battlenet", 1.0,
         "Das Spiel ist in Battle.net nicht installiert. „Installieren“ öffnet Battle.net – dort „Installieren“ "
         "klicken."},
        {NotInstalled{}, "steam", 0.0, "Steam lädt das Spiel: 0 %"},
        {NotInstalled{}, "steam", 0.999, "Steam lädt das Spiel: 99 %"},
        {NotInstalled{},
         "steam",
         {},
         "Das Spiel ist in Steam nicht installiert. „Installieren“ öffnet den Steam-Download."},
        {NotInstalled{}, "steam", 1.0,
         "Das Spiel ist in Steam nicht installiert. „Installieren“ öffnet den Steam-Download."},
        {Ready{}, "steam", {}, "Hohe Qualität"},
        {Running{}, "steam", {}, std::nullopt},
        {Stopping{}, "steam", {}, "letzte Zeile"},
    };
    for (const Case& c : cases) {
        DetailFacts f = facts(c.phase);
        f.storeKind = c.kind;
        f.downloadProgress = c.progress;
        // The profile title and the log line are handed in for each row, though only Ready shows
        // the first and only Stopping the second. The other rows prove that neither slips in
        // elsewhere.
        EXPECT_EQ(DetailStatus::detail(f, QString("Hohe Qualität"), QString("letzte Zeile")), c.detail)
            << name(c.phase) << " " << c.kind.toStdString();
    }
    // No chosen profile, an empty log: no detail line.
    EXPECT_EQ(DetailStatus::detail(facts(Ready{}), std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(DetailStatus::detail(facts(Stopping{}), std::nullopt, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace klt
