/*
 * Renders the app icon from one SVG drawing as an image, a QIcon with several sizes and the bytes
 * of an ICNS file. Each size is drawn afresh from the vectors and not scaled from another, and all
 * three go through image. icon creates pixmaps, so it needs an existing QGuiApplication.
 */
#include "KaltrisApp/Screens/AppIcon.h"

#include "KaltrisApp/Screens/AppStyle.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgRenderer>

namespace klt::AppIcon {

namespace {

// On a 24 × 24 grid, as the symbols are; the controller is the symbol
// "gamecontroller.fill" with its buttons cut out.
QString drawing() {
    // The raw string needs its own delimiter because the SVG contains a closing parenthesis
    // followed by a quote, as in the fill attributes. The call to arg fills every place of a
    // marker, so %4 colours all three glow stops. The even-odd rule turns the inner outlines of
    // the path into holes.
    return QStringLiteral(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
<defs>
<linearGradient id="depth" x1="0" y1="0" x2="0" y2="1">
<stop offset="0" stop-color="%1"/><stop offset="0.5" stop-color="%2"/><stop offset="1" stop-color="%3"/>
</linearGradient>
<radialGradient id="glow" cx="24" cy="0" r="24" gradientUnits="userSpaceOnUse">
<stop offset="0" stop-color="%4" stop-opacity="0.55"/><stop offset="0.5" stop-color="%4" stop-opacity="0.18"/>
<stop offset="1" stop-color="%4" stop-opacity="0"/>
</radialGradient>
</defs>
<rect x="1" y="1" width="22" height="22" rx="5" fill="url(#depth)"/>
<rect x="1" y="1" width="22" height="22" rx="5" fill="url(#glow)"/>
<rect x="1.15" y="1.15" width="21.7" height="21.7" rx="4.85" fill="none" stroke="#fff" stroke-opacity="0.16" stroke-width="0.3"/>
<g transform="translate(12 12.6) scale(0.68) translate(-12 -12.5)">
<path fill="#fff" fill-rule="evenodd" d="M7 7h10a5 5 0 0 1 4.8 6.3l-1 3.7a2.5 2.5 0 0 1-4.3 1L14.5 16h-5l-2 2a2.5 2.5 0 0 1-4.3-1l-1-3.7A5 5 0 0 1 7 7z
M7.2 10h1.6v1.2h1.2v1.6h-1.2v1.2h-1.6v-1.2h-1.2v-1.6h1.2z
M14.4 11a1.1 1.1 0 1 0 2.2 0a1.1 1.1 0 1 0-2.2 0z M16.4 13a1.1 1.1 0 1 0 2.2 0a1.1 1.1 0 1 0-2.2 0z"/>
</g>
</svg>)svg")
        .arg(AppStyle::top().name(), AppStyle::middle().lighter(160).name(), AppStyle::bottom().lighter(130).name(),
             AppStyle::gold().name());
}

QByteArray png(int size) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image(size).save(&buffer, "PNG");
    return bytes;
}

void appendBigEndian(QByteArray& bytes, quint32 value) {
    // Starts with the highest byte, independent of the host's byte order: 0x1234 is appended as 00
    // 00 12 34.
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.append(static_cast<char>((value >> shift) & 0xff));
    }
}

}  // namespace

QImage image(int size) {
    QImage result(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; without the fill the area outside the rounded
    // square would be undefined.
    result.fill(Qt::transparent);
    QSvgRenderer renderer(drawing().toUtf8());
    QPainter painter(&result);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return result;
}

QIcon icon() {
    QIcon result;
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        result.addPixmap(QPixmap::fromImage(image(size)));
    }
    return result;
}

QByteArray icns() {
    // The PNG entry types of the format, by pixel size.
    struct Entry {
        const char* type;
        int size;
    };
    static constexpr Entry entries[] = {{"icp4", 16},  {"icp5", 32},  {"icp6", 64},  {"ic07", 128},
                                        {"ic08", 256}, {"ic09", 512}, {"ic10", 1024}};
    QByteArray body;
    for (const Entry& entry : entries) {
        QByteArray data = png(entry.size);
        // Takes exactly the four letters, without the terminating zero.
        body.append(entry.type, 4);
        // The length includes the entry's own 8 bytes of type and length: 1000 bytes of PNG are
        // recorded as 1008.
        appendBigEndian(body, static_cast<quint32>(data.size() + 8));
        body.append(data);
    }
    QByteArray file("icns", 4);
    // The file header also counts itself, so it can be written only once the body is complete.
    appendBigEndian(file, static_cast<quint32>(body.size() + 8));
    return file + body;
}

}  // namespace klt::AppIcon
