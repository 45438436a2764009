#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace klt::MainThread {

// Runs `work(target)` later on the main thread, if the target still exists
// then. Callable from any thread: the queued call goes to the application
// object, so a target deleted meanwhile is never touched.
template <class T, class Work>
void post(QPointer<T> target, Work work) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target = std::move(target), work = std::move(work)]() mutable {
            if (target)
                work(*target);
        },
        Qt::QueuedConnection);
}

}  // namespace klt::MainThread
