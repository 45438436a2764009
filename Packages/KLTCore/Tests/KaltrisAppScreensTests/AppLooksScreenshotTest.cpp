// Pictures of the app's windows at the main window's minimum size and at
// 1440 × 900 on a real X server (Xvfb), written to "screenshots/looks" in the
// build folder, to be looked at: the library, the game page in several phases
// and scrolled, its menu, dialogs, alert and folder panel, the consent and log
// sheets and the settings window. Under the offscreen platform the test starts
// the server and runs itself there.
#include "KaltrisApp/Model/AppModel.h"
#include "KaltrisApp/Screens/AppPages.h"
#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/AppWindows.h"
#include "KaltrisApp/Screens/ConfirmationDialog.h"
#include "KaltrisApp/Screens/ConsentSheet.h"
#include "KaltrisApp/Screens/DetailDialogs.h"
#include "KaltrisApp/Screens/GameDetailView.h"
#include "KaltrisApp/Screens/LibraryPicker.h"
#include "KaltrisApp/Screens/LibraryWindow.h"
#include "KaltrisApp/Screens/LogSheet.h"
#include "KaltrisApp/Screens/PrimaryButton.h"
#include "KaltrisApp/Screens/QtTranslation.h"
#include "KaltrisApp/Screens/SettingsView.h"
#include "LibraryFixture.h"
#include "Support/HttpServer.h"
#include "XvfbRerun.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTranslator>

namespace klt {
namespace {

namespace fs = std::filesystem;
using namespace GamePhase;

// Relies on the executable lying two levels below the build folder: /build/a/b leads to
// /build/screenshots/looks.
fs::path folder() {
    return fs::path(QCoreApplication::applicationDirPath().toStdString()).parent_path().parent_path() / "screenshots" /
           "looks";
}

// Draws a cover in memory, so the test needs no picture files. The modulo keeps the second hue in
// range: 330 + 40 becomes 10.
std::string cover(int hue) {
    QImage image(300, 450, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient shade(0, 0, 300, 450);
    shade.setColorAt(0, QColor::fromHsv(hue, 160, 230));
    shade.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 90));
    painter.fillRect(image.rect(), shade);
    // Painting has to be finished before the image is written out.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The conversion goes by the array's size, so zero bytes inside the PNG survive.
    return bytes.toStdString();
}

// A picture that can't be written is reported with its name, but the run goes on and the remaining
// ones are still taken.
void save(const QPixmap& picture, const std::string& name) {
    fs::create_directories(folder());
    EXPECT_TRUE(picture.save(QString::fromStdString((folder() / (name + ".png")).string()), "PNG")) << name;
}

// Keeps the event loop running for a fixed time, so that layouts, timers and replies are handled
// before the next picture. A plain sleep would leave the windows as they were.
void settle(int milliseconds = 300) {
    QTest::qWait(milliseconds);
}

void takeScreenshots() {
    // Language and colours are set before the first widget of this function is built. The
    // translator is held until the end, because destroying it would take its texts out of the
    // application again.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::unique_ptr<QTranslator> german(QtTranslation::install(*qApp, QLocale("de_DE.UTF-8")));
    AppStyle::applyDarkScheme(*qApp);
    // Declared before the fixture, the model and the windows, and therefore destroyed after them:
    // the cover addresses stay reachable as long as something may load them.
    test::HttpServer server;
    std::vector<test::LibraryFixture::Game> games;
    const char* titles[] = {"Nordlicht",
                            "Sternenfeuerraumschiffkommandant",
                            "Die Stadt unter dem Eis, zweiter Teil der großen Saga vom Nordmeer",
                            "Kartenhaus",
                            "Gefährliche Gewässer",
                            "Tiefsee",
                            "Gipfelsturm",
                            "Eisenbahnimperium Gesamtausgabe"};
    // The hues lie 45 degrees apart, from 0 to 315, so each cover looks different. Games 1, 2 and
    // 4 get no cover address; their titles are a very long word, a very long sentence and one with
    // umlauts, which are the hard cases for a placeholder.
    for (int index = 0; index < 8; ++index) {
        std::string path = "/covers/" + std::to_string(index) + ".png";
        server.respond(path, {.body = cover(index * 45)});
        bool placeholder = index == 1 || index == 2 || index == 4;
        games.push_back({titles[index], placeholder ? std::nullopt : std::optional(server.url(path))});
    }
    test::LibraryFixture fixture(games);
    AppModel model(fixture.services({"Es sind nur noch 3,2 GB Arbeitsspeicher frei; das Spiel braucht etwa 20 GB."}));
    QList<GameItem*> items = model.games();
    const Phase phases[] = {Ready{},       LibraryOffline{"Spiele-SSD"}, NotInstalled{}, Running{},
                            SettingUp{""}, Failed{"Store beendet"},      NeedsSetup{},   NeedsAppUpdate{}};
    // Items and phases are matched by index, so the model must list at least eight games. Even
    // indexes become Steam games and odd ones Battle.net games. The install picture at the end
    // depends on this: item 2 is a Steam game that is not installed.
    for (int index = 0; index < 8; ++index) {
        items[index]->setPhase(phases[index]);
        Recipe recipe = items[index]->recipe();
        recipe.store.kind = index % 2 ? "battlenet" : "steam";
        items[index]->setRecipe(recipe);
        items[index]->setLastKnownGameBytes(61'234'000'000);
    }
    // Item 2 is the one not installed and item 4 the one in SettingUp, so the library shows a
    // progress and an activity title beside the plain phases.
    items[2]->setDownloadProgress(0.427);
    items[4]->setActivityTitle("Wird deinstalliert");

    AppWindows windows(&model, AppPages::gamePage(model), AppPages::storageSettings());
    LibraryWindow* window = windows.library();
    // The screen pictures below start at the screen's origin, so the window has to stand there
    // too.
    window->move(0, 0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The minimum is the content's; the window adds its menu bar.
    const std::pair<QSize, std::string> sizes[] = {{window->minimumSizeHint(), "1080x700"},
                                                   {QSize(1440, 900), "1440x900"}};
    for (const auto& [size, tag] : sizes) {
        window->resize(size);
        // The second pass arrives with the game page still open, so it has to leave it before the
        // library can be photographed.
        window->root()->back();
        settle(1200);
        save(window->grab(), tag + "-library");

        window->root()->open(items[0]->id());
        settle();
        // Looked up again in each pass, after the game was opened, instead of being kept across
        // back().
        auto* page = window->root()->findChild<GameDetailView*>();
        ASSERT_NE(page, nullptr);
        struct Shot {
            Phase phase;
            const char* name;
        };
        // One item runs through these phases while its page stays open, so the pictures also show
        // that the page follows a change. The long failure text shows how the message wraps.
        const Shot shots[] = {{Ready{}, "ready"},
                              {SettingUp{"Schritt 3 von 7: Komponenten"}, "busy"},
                              {Running{}, "running"},
                              {Failed{"Der Store wurde beendet, bevor das Spiel startete. Bitte den Store öffnen, "
                                      "anmelden und das Spiel dort einmal starten."},
                               "failed"}};
        for (const Shot& shot : shots) {
            items[0]->setPhase(shot.phase);
            settle();
            save(window->grab(), tag + "-game-" + shot.name);
        }
        // The loop above ends in Failed. The scrolled page, the menu and the dialogs are meant to
        // show a ready game.
        items[0]->setPhase(Ready{});
        auto* scroll = page->findChild<QScrollArea*>();
        // A scroll bar limits the value to its range, so a page with less than 230 pixels to
        // scroll simply stops at its end.
        scroll->verticalScrollBar()->setValue(230);
        settle();
        save(window->grab(), tag + "-game-scrolled");
        scroll->verticalScrollBar()->setValue(0);

        QMenu* menu = page->menu();
        // popup() returns at once, whereas exec() would block here until the menu is closed.
        menu->popup(window->mapToGlobal(QPoint(size.width() - 360, 480)));
        settle();
        // The menu is a window of its own, which window->grab() would not contain, so the screen
        // is read instead. The extra room leaves a margin: 1440 × 900 is taken as 1480 × 980.
        save(window->screen()->grabWindow(0, 0, 0, size.width() + 40, size.height() + 80), tag + "-game-menu");
        menu->hide();

        // Triggers the entry directly on the page, without a click in the menu. The dialog is only
        // photographed and then rejected, so the game is still there for the next pictures.
        page->trigger(MenuEntry{MenuEntry::Kind::uninstall, {}, true, true, -1});
        settle();
        ASSERT_NE(page->dialog(), nullptr);
        save(window->screen()->grabWindow(0, 0, 0, size.width() + 40, size.height() + 80), tag + "-game-uninstall");
        page->dialog()->reject();
        settle(100);

        auto screen = [&] { return window->screen()->grabWindow(0, 0, 0, size.width() + 40, size.height() + 80); };
        page->trigger(MenuEntry{MenuEntry::Kind::moveToMac, {}, true, false, -1});
        settle();
        ASSERT_NE(page->dialog(), nullptr);
        save(screen(), tag + "-game-move");
        page->dialog()->reject();
        settle(100);

        // The alert is built from a ready text instead of a real failure, so no drive with an
        // unsuitable file system is needed. Its callback does nothing, because no button is
        // pressed.
        ConfirmationDialog* alert = ConfirmationDialog::present(
            DetailDialogs::libraryError(
                QStringLiteral("„/media/root/Spiele-SSD“ ist als exfat formatiert. Für Spiele unter "
                               "Wine bitte als ext4, Btrfs oder XFS formatieren "
                               "(Laufwerksverwaltung).")),
            [](const DialogButton&) {}, page);
        settle();
        save(screen(), tag + "-game-alert");
        alert->reject();
        settle(100);

        page->trigger(MenuEntry{MenuEntry::Kind::moveToNewDrive, {}, true, false, -1});
        settle();
        ASSERT_NE(page->folderPanel(), nullptr);
        save(screen(), tag + "-folder-panel");
        page->folderPanel()->reject();
        settle(100);

        page->trigger(MenuEntry{MenuEntry::Kind::showLog, {}, true, false, -1});
        settle();
        // Unlike the dialogs above, the log sheet is optional: without one its picture is left out
        // and the pass continues.
        if (page->logSheet()) {
            save(page->logSheet()->grab(), tag + "-log-sheet");
            page->logSheet()->reject();
        }
        settle(100);
    }
    window->root()->back();

    ComponentEntry component{.id = "d3dmetal", .license = "Proprietär – Weitergabe nur mit Zustimmung"};
    // The answer is of no interest here, so the callback ignores it. The request is answered with
    // no further down, whether or not a sheet appeared, so that it does not stay open behind the
    // settings.
    model.requestConsent(component, std::nullopt, [](bool) {});
    settle();
    if (ConsentSheet* sheet = window->root()->consentSheet()) {
        save(sheet->grab(), "consent-sheet");
    }
    model.answerConsent(false);

    windows.openSettings();
    QWidget* settings = windows.settings();
    ASSERT_NE(settings, nullptr);
    settle();
    save(settings->grab(), "settings-empty");
    // Starts from the real system's functions and replaces four of them, so that an ordinary
    // folder passes for an external ext4 drive called Spiele-SSD. The replacements ignore the path
    // they are asked about, which keeps the result independent of the machine's disks.
    Volumes external = Volumes::system();
    external.fileSystemType = [](const auto&) { return std::optional<std::string>("ext4"); };
    external.uuid = [](const auto&) { return std::optional<std::string>(); };
    external.name = [](const auto&) { return std::optional<std::string>("Spiele-SSD"); };
    external.isOnHomeDevice = [](const auto&) { return false; };
    fs::path drive = fixture.dataRoot().parent_path() / "Spiele-SSD";
    fs::create_directories(drive);
    // The outcome arrives through the callback. It is awaited with the event loop running, and the
    // settings are photographed only afterwards.
    bool added = false;
    LibraryPicker::add(
        model, drive, [&](const LibraryPicker::Result&) { added = true; }, external);
    ASSERT_TRUE(QTest::qWaitFor([&] { return added; }));
    settle();
    save(settings->grab(), "settings-with-library");
    settings->close();

    // With a library, installing a Steam game asks where.
    window->resize(sizes[0].first);
    // This needs both the library added above and item 2, a Steam game not yet installed; its main
    // button then leads to the choice of a location.
    window->root()->open(items[2]->id());
    settle();
    auto* page = window->root()->findChild<GameDetailView*>();
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->primaryButton()->button(), Qt::LeftButton);
    settle();
    ASSERT_NE(page->dialog(), nullptr);
    save(window->screen()->grabWindow(0, 0, 0, 1120, 800), "1080x700-game-install-choice");
    page->dialog()->reject();
    settle(100);
}

TEST(AppLooksScreenshotTest, BothSizesUnderXvfb) {
    // In the rerun the platform is xcb, so the same test takes the pictures instead of starting
    // another server. This is what ends the recursion.
    if (QGuiApplication::platformName() == "xcb") {
        takeScreenshots();
        return;
    }
    // The server's log lies in the screenshot folder, which may not exist yet.
    fs::create_directories(folder());
    EXPECT_EQ(test::rerunOnXvfb("AppLooksScreenshotTest.*", folder().parent_path() / "looks-xvfb.log"), 0);
    EXPECT_TRUE(fs::exists(folder() / "1080x700-library.png"));
    EXPECT_TRUE(fs::exists(folder() / "settings-with-library.png"));
}

}  // namespace
}  // namespace klt
