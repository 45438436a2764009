// Drives the app through the demo's main job, as a user would with its own
// controls: the library shows the demo game, its page sets it up when it is
// not installed (agreeing to a licence question if a component asks), plays
// it, and shows the recorded session. Screenshots of the library and the game
// page go to the given folder. Exits with 1 and a German message when a step
// does not come about in time.
//   kaltris-demo-drive <catalog folder> <screenshot folder>
#include "KaltrisApp/Model/AppModel.h"
#include "KaltrisApp/Model/GameDefaults.h"
#include "KaltrisApp/Screens/AppPages.h"
#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/AppWindows.h"
#include "KaltrisApp/Screens/ConfirmationDialog.h"
#include "KaltrisApp/Screens/ConsentSheet.h"
#include "KaltrisApp/Screens/CoverGrid.h"
#include "KaltrisApp/Screens/GameCard.h"
#include "KaltrisApp/Screens/GameDetailView.h"
#include "KaltrisApp/Screens/LibraryGrid.h"
#include "KaltrisApp/Screens/LibraryWindow.h"
#include "KaltrisApp/Screens/PrimaryButton.h"
#include "KaltrisApp/Screens/QtTranslation.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace klt {
namespace {

using namespace std::chrono_literals;

struct Failure {
    std::string message;
};

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Runs the event loop until the condition holds, else fails with the message.
void waitFor(const std::function<bool()>& condition, std::chrono::seconds limit,
             const std::function<std::string()>& failure) {
    QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired())
            throw Failure{failure()};
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// Lets the event loop run, so that what the last change laid out is drawn.
void settle(std::chrono::milliseconds span) {
    QDeadlineTimer deadline(span);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A left click on the widget's centre, as the user makes it.
void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    QCoreApplication::processEvents();
}

std::string phaseOf(const GameItem& game) {
    std::optional<std::string> detail = GamePhase::text(game.phase());
    return GamePhase::name(game.phase()) + (detail ? ": " + *detail : std::string());
}

class Drive {
public:
    Drive(AppModel& model, AppWindows& windows, QDir shots)
        : model_(model), window_(*windows.library()), shots_(shots) {}

    void run() {
        window_.show();
        waitFor([&] { return model_.games().size() == 1 && cards().size() == 1; }, 60s,
                [&] {
                    return "Das Demo-Spiel erscheint nicht in der Bibliothek: " +
                           model_.catalogError().value_or("kein Fehler");
                });
        GameItem& game = *model_.games().front();
        waitFor([&] { return !std::holds_alternative<GamePhase::Unknown>(game.phase()); }, 30s,
                [&] { return "Der Zustand des Spiels bleibt unbekannt"; });
        shoot(window_, "library");

        click(cards().front());
        auto* page = qobject_cast<GameDetailView*>(window_.root()->currentWidget());
        if (!page)
            throw Failure{"Die Spielseite öffnet sich nicht"};
        say("Spielseite: " + phaseOf(game));
        if (std::holds_alternative<GamePhase::NotInstalled>(game.phase()) ||
            std::holds_alternative<GamePhase::NeedsSetup>(game.phase()))
            install(*page, game);
        waitFor([&] { return std::holds_alternative<GamePhase::Ready>(game.phase()); }, 30s,
                [&] { return "Das Spiel ist nicht bereit: " + phaseOf(game); });

        const std::optional<SessionSummary> before = game.lastSession();
        say("Spielen …");
        click(page->primaryButton()->button());
        waitFor([&] { return game.lastSession() != before && std::holds_alternative<GamePhase::Ready>(game.phase()); },
                180s, [&] { return "Keine Sitzung aufgezeichnet: " + phaseOf(game); });
        say("Sitzung aufgezeichnet: " + game.lastSession()->folder);
        waitFor([&] { return page->sessionCard()->isVisible(); }, 10s,
                [] { return "Die Karte der letzten Sitzung fehlt"; });
        shoot(window_, "game");
        window_.resize(1440, 900);
        shoot(window_, "game");
        window_.root()->back();
        shoot(window_, "library");
    }

private:
    QList<GameCard*> cards() const { return window_.root()->library()->grid()->cards(); }

    void install(GameDetailView& page, GameItem& game) {
        say("Installieren …");
        // A licence question is agreed to when it shows.
        QTimer agree;
        QObject::connect(&agree, &QTimer::timeout, [&] {
            if (ConsentSheet* sheet = window_.root()->consentSheet()) {
                say("Lizenz: Zustimmen und laden");
                shoot(*sheet, "licence");
                click(sheet->agreeButton());
            }
        });
        agree.start(500);
        click(page.primaryButton()->button());
        // With a registered library the page asks where: this computer.
        if (ConfirmationDialog* where = page.dialog())
            click(where->buttons().front());
        waitFor([&] { return !GamePhase::isBusy(game.phase()) && !game.busyFromApp(); }, 600s,
                [&] { return "Die Installation endet nicht: " + phaseOf(game); });
        say("Nach der Installation: " + phaseOf(game));
    }

    void shoot(QWidget& widget, const char* what) {
        settle(300ms);
        QString file =
            shots_.filePath(QStringLiteral("%1-%2x%3.png").arg(what).arg(widget.width()).arg(widget.height()));
        if (!widget.grab().save(file))
            throw Failure{"Bildschirmfoto nicht gespeichert: " + file.toStdString()};
        say("Bildschirmfoto: " + file.toStdString());
    }

    AppModel& model_;
    LibraryWindow& window_;
    QDir shots_;
};

}  // namespace
}  // namespace klt

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "Aufruf: kaltris-demo-drive <katalog-ordner> <ordner-für-bildschirmfotos>\n");
        return 2;
    }
    QApplication::setOrganizationName(QStringLiteral("Kaltris"));
    QApplication::setApplicationName(QStringLiteral("Kaltris"));
    klt::QtTranslation::install(application);
    klt::AppStyle::applyDarkScheme(application);
    // The app's catalog address, kept in the settings the caller chose.
    klt::GameDefaults::userDefaults()->setValue(
        "catalogURL",
        QUrl::fromLocalFile(QDir(QString::fromLocal8Bit(argv[1])).absolutePath()).toString(QUrl::FullyEncoded));
    QDir shots(QString::fromLocal8Bit(argv[2]));
    shots.mkpath(QStringLiteral("."));

    klt::AppModel model;
    klt::AppWindows windows(&model, klt::AppPages::gamePage(model), klt::AppPages::storageSettings());
    try {
        klt::Drive(model, windows, shots).run();
    } catch (const klt::Failure& failure) {
        std::fprintf(stderr, "Fehler: %s\n", failure.message.c_str());
        return 1;
    }
    return 0;
}
