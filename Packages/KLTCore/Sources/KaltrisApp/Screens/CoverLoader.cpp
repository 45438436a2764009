/*
 * Fetches, decodes and caches cover images for callers that hand in a callback. A cached image is
 * delivered at once; otherwise the caller joins the waiters of its address, and only the first of
 * them starts a download. The finished body is decoded on a pool thread, and the result is queued
 * back to `deliver`, which fills the cache and calls the waiters. `images_` and `waiting_` have no
 * lock, so they are used only on the loader's own thread.
 */
#include "KaltrisApp/Screens/CoverLoader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>

namespace klt {

namespace {

// Refuses images too large to show as a cover before their pixels are allocated.
QImage decode(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Read from the header without decoding pixels; a format that cannot tell its size is refused
    // too.
    QSize size = reader.size();
    if (!size.isValid() || size.width() > CoverLoader::maxPixels || size.height() > CoverLoader::maxPixels) {
        return {};
    }
    reader.setAutoTransform(true);
    return reader.read();
}

}  // namespace

CoverLoader::CoverLoader(QObject* parent) : QObject(parent), network_(new QNetworkAccessManager(this)) {
    images_.setMaxCost(256 * 1024 * 1024);
    // In megabytes and for the whole process: 4 bytes × 4096 × 4096 gives 64.
    QImageReader::setAllocationLimit(4 * maxPixels * maxPixels / (1024 * 1024));
}

CoverLoader* CoverLoader::instance() {
    static QPointer<CoverLoader> loader;
    if (!loader) {
        loader = new CoverLoader(QCoreApplication::instance());
    }
    return loader;
}

void CoverLoader::load(const QUrl& url, QObject* receiver, std::function<void(const QImage&)> done) {
    // On a hit `done` runs before `load` returns, so the caller's state must be ready beforehand.
    if (const QImage* image = images_.object(url)) {
        done(*image);
        return;
    }
    std::vector<Waiter>& waiters = waiting_[url];
    waiters.push_back({receiver, std::move(done)});
    if (waiters.size() == 1) {
        start(url);
    }
}

void CoverLoader::start(const QUrl& url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(30'000);
    QNetworkReply* reply = network_->get(request);
    // A body announced or arriving beyond the limit ends the download.
    auto guard = [reply](qint64 received, qint64 total) {
        // `total` is -1 while the length is unknown; then only the received count can end the
        // download.
        if (received > maxDownloadBytes || total > maxDownloadBytes) {
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::downloadProgress, reply, guard);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishDownload(reply); });
}

void CoverLoader::finishDownload(QNetworkReply* reply) {
    reply->deleteLater();
    // The address as requested, not the one reached by redirects, since `waiting_` is keyed by it.
    QUrl url = reply->request().url();
    if (reply->error() != QNetworkReply::NoError) {
        deliver(url, {});
        return;
    }
    QByteArray data = reply->readAll();
    if (data.size() > maxDownloadBytes) {
        deliver(url, {});
        return;
    }
    QPointer<CoverLoader> self(this);
    QThreadPool::globalInstance()->start([self, url, data] {
        QImage image = decode(data);
        if (self) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, url, image] {
                    if (self) {
                        self->deliver(url, image);
                    }
                },
                Qt::QueuedConnection);
        }
    });
}

void CoverLoader::deliver(const QUrl& url, const QImage& image) {
    // A failure is not cached, so a later request tries the address again.
    if (!image.isNull()) {
        images_.insert(url, new QImage(image), static_cast<qsizetype>(image.sizeInBytes()));
    }
    // Taken out before the calls, so a callback may load the same address again without changing
    // the list being walked.
    std::vector<Waiter> waiters = waiting_.take(url);
    for (Waiter& waiter : waiters) {
        if (waiter.receiver) {
            waiter.done(image);
        }
    }
}

}  // namespace klt
