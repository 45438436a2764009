/*
 * Renders the logo as a single-colour pixmap. The SVG bytes are loaded on the first call and kept,
 * while the drawing is done anew on each call because colour and pixel ratio may differ.
 */
#include "KaltrisApp/Screens/SteamLogo.h"

#include "KaltrisApp/Screens/SymbolImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

#include <optional>

namespace klt::SteamLogo {

namespace {

constexpr int side = 18;

std::optional<QByteArray> loadArtwork() {
    QDir program(QCoreApplication::applicationDirPath());
    for (const QString& path : {program.filePath(QStringLiteral("../Resources/SteamLogo.svg")),
                                program.filePath(QStringLiteral("SteamLogo.svg"))}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray data = file.readAll();
            // A file that opens but does not parse as SVG is passed over, and the next path is
            // tried.
            if (QSvgRenderer(data).isValid()) {
                return data;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

QPixmap pixmap(const QColor& colour) {
    // A failed lookup is remembered as well, so a file added later is not picked up by the running
    // process.
    static const std::optional<QByteArray> artwork = loadArtwork();
    if (!artwork) {
        return symbolImage(QStringLiteral("arrow.up.forward.app"), side, colour);
    }
    // Drawn as a template: the artwork's shape, filled with the colour.
    qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Sized in device pixels: at a ratio of 2 the 18 logical pixels become 36.
    QPixmap result(QSize(side, side) * ratio);
    result.setDevicePixelRatio(ratio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    QSvgRenderer renderer(*artwork);
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(&painter, QRectF(0, 0, side, side));
    // SourceIn keeps the alpha already drawn and replaces the colour, so the artwork's own colours
    // do not matter.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, side, side), colour);
    return result;
}

}  // namespace klt::SteamLogo
