/*
 * Checks how a cover gets from a test HTTP server through CoverLoader to a callback, and when
 * RemoteImage starts such a load by itself. Each test tells the server what to answer before it
 * asks for a URL. The answer comes only while the event loop runs, so the tests wait for it. A
 * load that fails must call back too, with a null image, and that is how the tests tell a refusal
 * from silence.
 */
#include "KaltrisApp/Screens/CoverLoader.h"

#include "KaltrisApp/Screens/RemoteImage.h"
#include "Support/HttpServer.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QTest>

#include <optional>

namespace klt {
namespace {

std::string png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class CoverLoaderTest : public testing::Test {
protected:
    // The image a load delivered, waiting for it.
    std::optional<QImage> load(const std::string& path) {
        // Empty means no callback yet. A callback with a null QImage fills it as well, so a
        // refused cover ends the wait just as a good one does.
        std::optional<QImage> result;
        loader.load(QUrl(QString::fromStdString(server.url(path))), &receiver,
                    [&](const QImage& image) { result = image; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10'000)) << path;
        return result;
    }

    // Destroyed in reverse order: the receiver goes first, then the loader, and the server
    // outlives both.
    test::HttpServer server;
    CoverLoader loader;
    QObject receiver;
};

TEST_F(CoverLoaderTest, ACoverLoadsAndIsKept) {
    server.respond("/cover.png", {.body = png(60, 90)});
    std::optional<QImage> image = load("/cover.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(60, 90));
    // A second card of the same game asks no second time.
    EXPECT_EQ(load("/cover.png")->size(), QSize(60, 90));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(CoverLoaderTest, BrokenMissingOrOversizedImagesGiveThePlaceholder) {
    server.respond("/broken.png", {.body = "not an image"});
    // A well-formed PNG, so decoding alone gives no reason to refuse it; the width of maxPixels +
    // 1 must.
    server.respond("/huge-pixels.png", {.body = png(CoverLoader::maxPixels + 1, 2)});
    // A complete 20 × 30 PNG leads the body, so its pixels would pass; the zero bytes behind it
    // push the download over the limit.
    server.respond("/huge-download.png", {.body = png(20, 30) + std::string(CoverLoader::maxDownloadBytes + 1, '\0')});
    server.respond("/endless.png", {.body = std::string(CoverLoader::maxDownloadBytes + 1, 'x'), .stall = true});
    for (const char* path : {"/broken.png", "/missing.png", "/huge-pixels.png", "/huge-download.png", "/endless.png"}) {
        std::optional<QImage> image = load(path);
        ASSERT_TRUE(image) << path;
        EXPECT_TRUE(image->isNull()) << path;
    }
}

TEST_F(CoverLoaderTest, ARemoteImageShowsItsCoverOnlyOnceItIsOnScreen) {
    server.respond("/cover.png", {.body = png(20, 30)});
    RemoteImage image;
    image.setSource(QString::fromStdString(server.url("/cover.png")), "Titel");
    image.resize(130, 195);
    EXPECT_FALSE(image.loadStarted());
    image.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return image.hasImage(); }, 10'000));

    // A file address never loads.
    image.setSource(QString("file:///etc/hostname"), "Titel");
    // Paints at once, and with that the load counts as started even for a refused address:
    // loadStarted() tells of the attempt, not of a result.
    image.repaint();
    EXPECT_TRUE(image.loadStarted());
    // Gives a load that should not happen time to deliver before its absence is checked.
    QTest::qWait(50);
    EXPECT_FALSE(image.hasImage());
}

}  // namespace
}  // namespace klt
