/*
 * Pins the words and buttons of the page's questions: where to install, whether to move, what to
 * uninstall, and the alert about an unusable storage place. DetailDialogs turns the facts of a
 * game into DialogTexts, whose buttons carry a role, an action, an enabled flag and a library
 * index beside their text. Facts that are unknown shorten the text or leave a "?", and the dialog
 * still comes out complete with its buttons.
 */
#include "KaltrisApp/Screens/DetailDialogs.h"
#include "SteamGameFacts.h"

#include <QLocale>

#include "QStringPrinting.h"

#include <gtest/gtest.h>

namespace klt {
namespace {

using namespace GamePhase;
using Role = DialogButton::Role;
using Action = DialogButton::Action;

class DetailDialogsTest : public testing::Test {
protected:
    // The German default gives sizes such as "42,0 GB" their comma; TearDown puts the process-wide
    // setting back.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Tests start from the shared facts of a Steam game and set only the fields they are about.
    static DetailFacts facts(Phase phase = Ready{}) { return test::steamGameFacts(std::move(phase)); }
};

// What follows the sizes in a move message. It begins with the full stop because the clause on
// free space before it may be absent.
const QString moveTail =
    ". Steam wird dafür beendet; erst nach erfolgreicher Prüfung der Kopie wird das Original "
    "gelöscht. Einstellungen und Spielstände bleiben auf diesem Computer.";

TEST_F(DetailDialogsTest, InstallChoiceNamesEachPlaceWithItsFreeSpace) {
    DetailFacts f = facts(NotInstalled{});
    f.sizeBytes = 42'000'000'000;
    f.sizeApproximate = true;
    DialogTexts dialog =
        DetailDialogs::installChoice(f, 120'000'000'000, {{"SSD", true, 800'000'000'000}, {"Alt", false, {}}});
    EXPECT_EQ(dialog.title, "Wo soll Spiel installiert werden?");
    EXPECT_EQ(dialog.message,
              "Die Spieldateien brauchen ca. 42,0 GB. Einstellungen und Spielstände bleiben auf diesem Computer.");
    // The last two values are the enabled flag and the library index. The index is the place in
    // the list passed in, so "SSD" is 0 and "Alt" is 1; buttons that name no library have -1. An
    // unplugged library keeps its button, but disabled.
    std::vector<DialogButton> expected = {
        {"Auf diesem Computer (120,0 GB frei)", Role::normal, Action::setupOnMac, true, -1},
        {"Auf „SSD“ (800,0 GB frei)", Role::normal, Action::setupOnLibrary, true, 0},
        {"Auf „Alt“ (nicht angesteckt)", Role::normal, Action::setupOnLibrary, false, 1},
        {"Abbrechen", Role::cancel, Action::cancel, true, -1},
    };
    EXPECT_EQ(dialog.buttons, expected);

    // Unknown free space and size: bare names, no message.
    dialog = DetailDialogs::installChoice(facts(NotInstalled{}), std::nullopt, {{"SSD", true, std::nullopt}});
    EXPECT_EQ(dialog.message, "");
    EXPECT_EQ(dialog.buttons[0].text, "Auf diesem Computer");
    EXPECT_EQ(dialog.buttons[1].text, "Auf „SSD“");
}

TEST_F(DetailDialogsTest, MoveTitleAndMessage) {
    DetailFacts f = facts();
    f.sizeBytes = 42'000'000'000;
    f.sizeApproximate = true;  // the move names the size without "ca. "
    // A target that holds a library means that library; an empty MoveTarget means this computer.
    MoveTarget toSSD{LibraryChoice{"SSD", true, 500'000'000'000}};
    DialogTexts dialog = DetailDialogs::move(f, toSSD, 500'000'000'000);
    EXPECT_EQ(dialog.title, "Spiel auf „SSD“ verschieben?");
    EXPECT_EQ(dialog.message, "42,0 GB werden kopiert, am Ziel 500,0 GB frei" + moveTail);
    std::vector<DialogButton> buttons = {{"Verschieben", Role::normal, Action::move, true, -1},
                                         {"Abbrechen", Role::cancel, Action::cancel, true, -1}};
    EXPECT_EQ(dialog.buttons, buttons);

    dialog = DetailDialogs::move(facts(), MoveTarget{}, std::nullopt);
    EXPECT_EQ(dialog.title, "Spiel auf diesen Computer verschieben?");
    // An unknown size leaves a "?" in its place, while unknown free space drops its whole clause.
    EXPECT_EQ(dialog.message, "? werden kopiert" + moveTail);

    // The store that is ended is the game's own.
    f.storeKind = "battlenet";
    f.storeName = "Battle.net";
    // The target itself still says 500 GB free, yet the message must not mention it: move() writes
    // only the free space handed in as the last argument, which the caller gets from
    // moveFreeBytes().
    dialog = DetailDialogs::move(f, toSSD, std::nullopt);
    EXPECT_EQ(dialog.message, "42,0 GB werden kopiert" + QString(moveTail).replace("Steam", "Battle.net"));
}

TEST_F(DetailDialogsTest, MoveNeverNamesThisComputersFreeSpaceForALibrary) {
    // A number that no library below has, so it could only have come from this computer.
    const std::optional<std::int64_t> macFree = 77'000'000'000;
    struct Case {
        MoveTarget target;
        std::optional<std::int64_t> expected;
    };
    // This computer's free space counts only for the empty target. A library gives its own value
    // or none, whether it can't be read or isn't plugged in.
    const Case cases[] = {
        {MoveTarget{}, macFree},
        {MoveTarget{LibraryChoice{"SSD", true, 5'000'000'000}}, 5'000'000'000},
        {MoveTarget{LibraryChoice{"SSD", true, std::nullopt}}, std::nullopt},  // unreadable
        {MoveTarget{LibraryChoice{"SSD", false, std::nullopt}}, std::nullopt},  // unplugged
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DetailDialogs::moveFreeBytes(c.target, macFree), c.expected);
    }
    // The unreadable library taken through both calls: moveFreeBytes() gives nothing, so the
    // message ends after the size and does not quote the 77 GB.
    DialogTexts dialog =
        DetailDialogs::move(facts(), cases[2].target, DetailDialogs::moveFreeBytes(cases[2].target, macFree));
    EXPECT_EQ(dialog.message, "? werden kopiert" + moveTail);
}

TEST_F(DetailDialogsTest, UninstallOffersTheGameFilesOnlyWhereThereAreAny) {
    struct Case {
        Phase phase;
        std::optional<double> progress;
        bool offered;
    };
    // NotInstalled alone does not settle it. A download progress, even 0.0, means there may be
    // files to delete; without one there are none to offer. With the library offline the files are
    // out of reach, so the offer goes as well.
    const Case cases[] = {
        {Ready{}, {}, true},
        {Failed{"x"}, {}, true},
        {NotInstalled{}, 0.0, true},
        {NotInstalled{}, {}, false},
        {LibraryOffline{"SSD"}, {}, false},
    };
    for (const Case& c : cases) {
        DetailFacts f = facts(c.phase);
        f.downloadProgress = c.progress;
        EXPECT_EQ(DetailDialogs::offersGameFiles(f), c.offered) << name(c.phase);
    }
}

TEST_F(DetailDialogsTest, UninstallTexts) {
    DetailFacts f = facts();
    f.sizeBytes = 42'000'000'000;
    f.containerBytes = 3'500'000'000;
    DialogTexts dialog = DetailDialogs::uninstall(f);
    EXPECT_EQ(dialog.title, "Spiel deinstallieren?");
    std::vector<DialogButton> buttons = {
        {"Spieldateien löschen (42,0 GB)", Role::destructive, Action::uninstallGameFiles, true, -1},
        {"Spiel und Container löschen", Role::destructive, Action::uninstallContainer, true, -1},
        {"Abbrechen", Role::cancel, Action::cancel, true, -1},
    };
    EXPECT_EQ(dialog.buttons, buttons);
    // The container size stands in both sentences: as what the first choice leaves behind and as
    // what the second removes in addition.
    EXPECT_EQ(dialog.message,
              "„Spieldateien löschen“ gibt den Platz des Spiels frei; Einstellungen, lokale Spielstände und die "
              "Anmeldung bleiben im Container (3,5 GB) – ein späteres Installieren lädt nur das Spiel neu. "
              "„Spiel und Container löschen“ entfernt zusätzlich Einstellungen und lokale Spielstände (3,5 GB). "
              "Spielstände in der Steam-Cloud bleiben erhalten; Steam selbst und andere Spiele sind nicht "
              "betroffen.");

    // Without game files to offer, their button and their sentence go together, which leaves the
    // container button and the cancel button. The size in brackets is gone too, as no container
    // size is set here.
    dialog = DetailDialogs::uninstall(facts(LibraryOffline{"SSD"}));
    ASSERT_EQ(dialog.buttons.size(), 2u);
    EXPECT_EQ(dialog.buttons[0].action, Action::uninstallContainer);
    EXPECT_EQ(dialog.message,
              "„Spiel und Container löschen“ entfernt zusätzlich Einstellungen und lokale Spielstände. "
              "Spielstände in der Steam-Cloud bleiben erhalten; Steam selbst und andere Spiele sind nicht "
              "betroffen.");
}

TEST_F(DetailDialogsTest, LibraryErrorAlert) {
    // The text handed in is shown unchanged; title and button are fixed. The single OK has the
    // cancel role.
    DialogTexts alert = DetailDialogs::libraryError("„/home/x“ liegt auf dem internen Laufwerk.");
    EXPECT_EQ(alert.title, "Speicherort nicht möglich");
    EXPECT_EQ(alert.message, "„/home/x“ liegt auf dem internen Laufwerk.");
    ASSERT_EQ(alert.buttons.size(), 1u);
    EXPECT_EQ(alert.buttons[0].text, "OK");
    EXPECT_EQ(alert.buttons[0].role, Role::cancel);
}

}  // namespace
}  // namespace klt
