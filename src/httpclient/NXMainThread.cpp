#include "httpclient/NXMainThread.h"

#include "core/QtHandOff.h"

#include <QCoreApplication>
#include <QThread>

namespace {

platform::QtHandOff toMainThread;

} // namespace

bool NXMainThread::isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void NXMainThread::perform(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    toMainThread.handOver([&] {
        QMetaObject::invokeMethod(
            app,
            [work = std::move(work)] {
                toMainThread.take();
                work();
            },
            Qt::QueuedConnection);
    });
}
