/*
 * Shows a folder over D-Bus and falls back to xdg-open, at once when the bus is not connected or
 * later when the reply is an error.
 */
#include "KaltrisApp/Model/FolderReveal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace klt::FolderReveal {

namespace {

void openFolder(const QString& folder) {
    // Failing to start is silent, as the file manager's own failure would be.
    QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
}

}  // namespace

void reveal(const std::filesystem::path& folder, const QDBusConnection& bus) {
    const QString path = QString::fromStdString(folder.string());
    if (!bus.isConnected()) {
        openFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, left empty here; a space in the path
    // becomes %20.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // The watcher has to outlive this function, so it gets no owner and deletes itself once the
    // reply is in.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [path](QDBusPendingCallWatcher* finished) {
        if (finished->isError())
            openFolder(path);
        finished->deleteLater();
    });
}

}  // namespace klt::FolderReveal
