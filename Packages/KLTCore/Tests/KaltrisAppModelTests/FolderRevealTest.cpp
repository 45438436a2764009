// The reveal against a bus of the test's own (dbus-daemon) with a stand-in
// file manager, and its fallback to an xdg-open of the test's own on PATH.
#include "KaltrisApp/Model/FolderReveal.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <filesystem>

namespace klt {
namespace {

namespace fs = std::filesystem;

// A session bus of the test's own, ended with the object.
class PrivateBus {
public:
    // With --nofork the daemon stays a direct child, so the destructor's kill reaches it. With
    // --print-address it writes its address as a line on standard output, which is the only way
    // the test learns where to connect.
    PrivateBus() {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (daemon_.waitForReadyRead(10000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon_.kill();
        daemon_.waitForFinished();
    }
    // Qt keeps connections by name and hands back the existing one when a name is reused, so each
    // side of a test needs its own name to get a connection of its own.
    QDBusConnection connect(const QString& name) const { return QDBusConnection::connectToBus(address_, name); }

private:
    QProcess daemon_;
    QString address_;
};

// Records the last ShowItems call. The class info sets the D-Bus interface under which Qt exports
// the slots; without it Qt would derive a name from the class.
class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
    QString startupId;

public slots:
    // Needs Q_SCRIPTABLE because the object is registered with ExportScriptableSlots, which leaves
    // out unmarked slots.
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& id) {
        shown = uris;
        startupId = id;
    }
};

// An xdg-open on PATH that writes its arguments into a file.
struct FakeXdgOpen {
    explicit FakeXdgOpen(const test::TempFolder& folder)
        : record(folder / "xdg-open.args"), path((folder / "bin").string() + ":" + std::getenv("PATH")) {
        // Writes one argument per line into a .tmp file and then renames it, so a test that polls
        // for the record finds it complete.
        fs::path script = test::writeFile(folder / "bin/xdg-open",
                                          "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + ".tmp' && mv '" +
                                              record.string() + ".tmp' '" + record.string() + "'\n");
        test::makeExecutable(script);
    }
    fs::path record;
    std::string path;
};

TEST(FolderRevealTest, AsksTheFileManagerToShowTheFolder) {
    PrivateBus bus;
    QDBusConnection service = bus.connect("klt-file-manager");
    ASSERT_TRUE(service.isConnected());
    FileManager manager;
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));
    ASSERT_TRUE(
        service.registerObject("/org/freedesktop/FileManager1", &manager, QDBusConnection::ExportScriptableSlots));
    test::TempFolder folder;
    FakeXdgOpen xdgOpen(folder);
    test::ScopedEnv path("PATH", xdgOpen.path.c_str());

    FolderReveal::reveal("/data/Games/Spiel mit Leerzeichen", bus.connect("klt-app"));

    // The service lives in this process, so the call arrives only while events are processed,
    // which qWaitFor does between checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 5000));
    EXPECT_EQ(manager.shown, QStringList{"file:///data/Games/Spiel%20mit%20Leerzeichen"});
    EXPECT_EQ(manager.startupId, "");
    // Leaves time for a wrongly started xdg-open to write its record; checking at once could miss
    // it.
    QTest::qWait(200);
    EXPECT_FALSE(fs::exists(xdgOpen.record));
}

TEST(FolderRevealTest, OpensTheFolderWhenNoFileManagerAnswers) {
    PrivateBus bus;
    test::TempFolder folder;
    FakeXdgOpen xdgOpen(folder);
    test::ScopedEnv path("PATH", xdgOpen.path.c_str());
    // Spaces and a semicolon show that the path travels as one argument: if a shell or word
    // splitting touched it, the record would not be this single line.
    const std::string game = (folder / "Games/spiel; rm -rf x").string();

    // The bus runs here, but nothing has registered the file manager's name on it.
    FolderReveal::reveal(game, bus.connect("klt-app-alone"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(xdgOpen.record); }, 5000));
    EXPECT_EQ(test::readFile(xdgOpen.record), game + "\n");
}

TEST(FolderRevealTest, OpensTheFolderWithoutABus) {
    test::TempFolder folder;
    FakeXdgOpen xdgOpen(folder);
    test::ScopedEnv path("PATH", xdgOpen.path.c_str());

    // No socket exists at that address, so reveal() gets a connection that was not established.
    FolderReveal::reveal("/data/Games/spark", QDBusConnection::connectToBus("unix:path=/nonexistent", "klt-none"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(xdgOpen.record); }, 5000));
    EXPECT_EQ(test::readFile(xdgOpen.record), "/data/Games/spark\n");
}

}  // namespace
}  // namespace klt

#include "FolderRevealTest.moc"
