// Pictures of the library window and the consent sheet on a real X server
// (Xvfb), written to "screenshots" in the build folder. Under the offscreen
// platform the test starts the server and runs itself there.
#include "KaltrisApp/Model/AppModel.h"
#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/AppWindows.h"
#include "KaltrisApp/Screens/ConsentSheet.h"
#include "KaltrisApp/Screens/LibraryWindow.h"
#include "LibraryFixture.h"
#include "Support/HttpServer.h"
#include "Support/Shell.h"
#include "XvfbRerun.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTest>

namespace klt {
namespace {

namespace fs = std::filesystem;

// Two levels above the program's folder: from /b/tests/screens this gives /b/screenshots.
fs::path screenshotFolder() {
    return fs::path(QCoreApplication::applicationDirPath().toStdString()).parent_path().parent_path() / "screenshots";
}

// A cover of its own colour with a few stripes, as a PNG.
std::string cover(int hue) {
    QImage image(300, 450, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient shade(0, 0, 300, 450);
    shade.setColorAt(0, QColor::fromHsv(hue, 160, 230));
    // The hue wraps around the colour circle, since fromHsv() takes hues only up to 359: 340
    // becomes 20.
    shade.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 90));
    painter.fillRect(image.rect(), shade);
    painter.setPen(QPen(QColor(255, 255, 255, 60), 18));
    // The stripes rise from the bottom edge to the right. Starting a full height left of the image
    // lets them cover its upper left part too.
    for (int line = -450; line < 300; line += 70) {
        painter.drawLine(line, 450, line + 450, 0);
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A failed assertion leaves only this function, so the caller goes on to the remaining pictures.
void save(const QPixmap& picture, const std::string& name) {
    fs::create_directories(screenshotFolder());
    ASSERT_TRUE(picture.save(QString::fromStdString((screenshotFolder() / name).string()), "PNG")) << name;
}

// Fills the library with eight games in different states, then takes the window, the consent sheet
// and the whole screen. The server is created first and so outlives the model and the windows that
// load covers from it.
void takeScreenshots() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    AppStyle::applyDarkScheme(*qApp);
    test::HttpServer server;
    std::vector<test::LibraryFixture::Game> games;
    const char* titles[] = {"Nordlicht",   "<b>Fett</b> & Co", "Die Stadt unter dem Eis, zweiter Teil der Saga",
                            "Kartenhaus",  "Sternenfahrt",     "Tiefsee",
                            "Gipfelsturm", "Ohne Bild"};
    // Games 0 to 5 get a real cover, game 6 an answer that is no image, and game 7 no address at
    // all.
    for (int index = 0; index < 8; ++index) {
        std::string path = "/covers/" + std::to_string(index) + ".png";
        if (index == 6) {
            server.respond(path, {.body = "kaputt"});  // a broken image keeps the placeholder
        } else if (index != 7) {
            server.respond(path, {.body = cover(index * 45)});
        }
        games.push_back({titles[index], index == 7 ? std::nullopt : std::optional(server.url(path))});
    }
    test::LibraryFixture fixture(games);
    AppModel model(fixture.services({"Es sind nur noch 3,2 GB Arbeitsspeicher frei; das Spiel braucht etwa 20 GB.",
                                     "Große Verbraucher: chrome (4,1 GB), code (2,3 GB)."}));
    QList<GameItem*> items = model.games();
    // Games 0 to 6 each get a phase of their own, and the last one keeps the phase it started
    // with.
    items[0]->setPhase(GamePhase::Ready{});
    items[0]->setGameBytes(48'300'000'000);
    items[1]->setPhase(GamePhase::NotInstalled{});
    items[1]->setDownloadProgress(0.427);
    items[2]->setPhase(GamePhase::Running{});
    items[3]->setPhase(GamePhase::Failed{"Store wurde beendet, bevor das Spiel startete"});
    items[4]->setPhase(GamePhase::SettingUp{"12 %"});
    items[4]->setActivityTitle("Wird verschoben");
    items[5]->setPhase(GamePhase::LibraryOffline{"Spiele-SSD"});
    items[6]->setPhase(GamePhase::NeedsSetup{});

    AppWindows windows(
        &model, [](GameItem&, std::function<void()>) { return new QWidget; }, [](AppModel&) { return new QWidget; });
    LibraryWindow* window = windows.library();
    window->resize(1440, 900);
    window->move(0, 0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The covers arrive from the loopback server and fade in.
    QTest::qWait(1500);
    save(window->grab(), "library.png");

    ComponentEntry component{.id = "d3dmetal", .license = "Proprietär – Weitergabe nur mit Zustimmung"};
    // The answer is of no interest here, so the callback does nothing: the request is made to
    // bring up the sheet.
    model.requestConsent(component, std::nullopt, [](bool) {});
    ConsentSheet* sheet = window->root()->consentSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QTest::qWait(300);
    save(sheet->grab(), "consent-sheet.png");
    // grab() draws one widget by itself. This takes the whole screen, with the sheet where it
    // stands over the window, which was moved to the corner for it.
    save(window->screen()->grabWindow(0), "library-with-consent-sheet.png");
    // Settles the open request before the model and the windows go away.
    model.answerConsent(false);
}

TEST(ScreenshotTest, LibraryAndConsentSheetUnderXvfb) {
    // The test plays two parts. On X11 it takes the pictures and is done. On another platform it
    // runs itself again on Xvfb, where this condition holds, so the second run does not start a
    // third.
    if (QGuiApplication::platformName() == "xcb") {
        takeScreenshots();
        return;
    }
    // An exit code of 0 means that the inner run passed, including its own assertions. The outer
    // run then checks that each picture is on disk.
    EXPECT_EQ(test::rerunOnXvfb("ScreenshotTest.*", screenshotFolder().parent_path() / "screenshots-xvfb.log"), 0);
    for (const char* name : {"library.png", "consent-sheet.png", "library-with-consent-sheet.png"}) {
        EXPECT_TRUE(fs::exists(screenshotFolder() / name)) << name;
    }
}

}  // namespace
}  // namespace klt
