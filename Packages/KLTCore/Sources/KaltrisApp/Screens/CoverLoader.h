#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace klt {

// Loads web images for the covers: the download through one network manager,
// decoding on a pool thread, the result back on the main thread. A download
// larger than `maxDownloadBytes`, an image larger than `maxPixels` per side,
// a failed request or undecodable data give a null image (the placeholder).
// Decoded images are kept, up to about 256 MB, so a rebuilt grid does not
// fetch them again; requests for one address share one download.
class CoverLoader : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxDownloadBytes = 16 * 1024 * 1024;
    static constexpr int maxPixels = 4096;

    explicit CoverLoader(QObject* parent = nullptr);

    // The application's loader, created at first use and ended with the application.
    static CoverLoader* instance();

    // Calls `done` on the main thread with the image, unless `receiver` is gone by then.
    void load(const QUrl& url, QObject* receiver, std::function<void(const QImage&)> done);

private:
    struct Waiter {
        QPointer<QObject> receiver;
        std::function<void(const QImage&)> done;
    };
    void start(const QUrl& url);
    void finishDownload(QNetworkReply* reply);
    void deliver(const QUrl& url, const QImage& image);

    QNetworkAccessManager* network_ = nullptr;
    QCache<QUrl, QImage> images_;
    QHash<QUrl, std::vector<Waiter>> waiting_;
};

}  // namespace klt
