/*
 * Checks the app icon in three places: the generated .icns data, the files in the app folder and
 * the icon of a plain window. The .icns data is split by a small reader into decoded images keyed
 * by their four-letter type. Images are brought to one pixel format before they are compared, so
 * that only their pixels decide.
 */
#include "KaltrisApp/Screens/AppIcon.h"

#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/LibraryWindow.h"

#include <QApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace klt {
namespace {

// The cast keeps bytes from 0x80 up from being sign-extended into the higher bits. The bytes 00 00
// 01 2C give 300. Four bytes must exist from `at` on.
quint32 bigEndian(const QByteArray& bytes, qsizetype at) {
    quint32 value = 0;
    for (qsizetype i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<quint8>(bytes[at + i]);
    }
    return value;
}

// The entries of an .icns file as type → decoded image; fails on a broken layout.
std::map<std::string, QImage> entries(const QByteArray& file) {
    std::map<std::string, QImage> result;
    EXPECT_EQ(file.left(4), "icns");
    EXPECT_EQ(bigEndian(file, 4), static_cast<quint32>(file.size()));
    // The first entry follows the 8-byte file header. The condition makes sure that type and
    // length can be read.
    for (qsizetype at = 8; at + 8 <= file.size();) {
        // The length includes the entry's own 8-byte header: an entry of 108 bytes holds 100 bytes
        // of PNG.
        quint32 length = bigEndian(file, at + 4);
        EXPECT_GT(length, 8u);
        EXPECT_LE(at + length, static_cast<quint32>(file.size()));
        result[file.mid(at, 4).toStdString()] = QImage::fromData(file.mid(at + 8, length - 8), "PNG");
        at += length;
    }
    return result;
}

TEST(AppIconTest, TheIcnsFileHoldsTheIconAtEverySize) {
    std::map<std::string, QImage> icons = entries(AppIcon::icns());
    const std::pair<std::string, int> expected[] = {{"icp4", 16},  {"icp5", 32},  {"icp6", 64},  {"ic07", 128},
                                                    {"ic08", 256}, {"ic09", 512}, {"ic10", 1024}};
    // The lookup below would insert an empty image for a missing type. Equal counts together with
    // the right size for each expected type leave no room for a missing or an extra entry.
    ASSERT_EQ(icons.size(), std::size(expected));
    for (const auto& [type, size] : expected) {
        EXPECT_EQ(icons[type].size(), QSize(size, size)) << type;
    }
    // Transparent corners, the white controller in the middle.
    QImage large = icons["ic08"];
    EXPECT_EQ(qAlpha(large.pixel(2, 2)), 0);
    EXPECT_EQ(QColor(large.pixel(128, 150)).lightness(), 255);
}

// Fails when the drawing changes but the files in the app folder are not written again.
TEST(AppIconTest, TheShippedFilesAreTheDrawnIcon) {
    QFile shipped(QStringLiteral(KLT_APP_FOLDER "/AppIcon.icns"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    std::map<std::string, QImage> icons = entries(shipped.readAll());
    EXPECT_EQ(icons["ic08"].convertToFormat(QImage::Format_ARGB32),
              AppIcon::image(256).convertToFormat(QImage::Format_ARGB32));
    QImage png(QStringLiteral(KLT_APP_FOLDER "/kaltris.png"));
    EXPECT_EQ(png.convertToFormat(QImage::Format_ARGB32), AppIcon::image(256).convertToFormat(QImage::Format_ARGB32));
}

TEST(AppIconTest, EveryWindowShowsTheIcon) {
    AppStyle::applyDarkScheme(*qApp);
    // This widget sets no icon itself, so Qt hands it the one of the application.
    QWidget window;
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_EQ(window.windowIcon().pixmap(64).toImage().convertToFormat(QImage::Format_ARGB32),
              AppIcon::image(64).convertToFormat(QImage::Format_ARGB32));
}

}  // namespace
}  // namespace klt
