#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QtGlobal>

#include <exception>
#include <string>
#include <utility>

namespace klt::MainThread {

// Runs `work(target)` later on the main thread, if the target still exists
// then. Callable from any thread: the queued call goes to the application
// object, so a target deleted meanwhile is never touched. Nothing thrown
// leaves the call into the event loop: a target with showFailure(text) shows
// it there as the failure of what it was doing; others log it.
template <class T, class Work>
void post(QPointer<T> target, Work work) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target = std::move(target), work = std::move(work)]() mutable {
            if (!target)
                return;
            try {
                work(*target);
            } catch (const std::exception& failure) {
                if constexpr (requires { target->showFailure(std::string()); })
                    target->showFailure(failure.what());
                else
                    qWarning("%s", failure.what());
            }
        },
        Qt::QueuedConnection);
}

}  // namespace klt::MainThread
