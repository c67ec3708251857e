// Main-thread hops through queued invocations on the application object.
#include "core/MainQueue.h"


#include <QCoreApplication>
#include <QThread>

namespace platform {

std::shared_ptr<MainQueue> MainQueue::instance()
{
    static std::shared_ptr<MainQueue> queue(new MainQueue());
    return queue;
}

MainQueue::MainQueue()
    : Queue(QString::fromLatin1(labelText()))
{
}

bool MainQueue::isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void MainQueue::async(Block block)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [this, block = std::move(block)] {
            CurrentScope scope(this);
            block();
        },
        Qt::QueuedConnection);
}

void MainQueue::sync(const Block& block)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (isMainThread()) {
        CurrentScope scope(this);
        block();
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [this, &block] {
            CurrentScope scope(this);
            block();
        },
        Qt::BlockingQueuedConnection);
}

} // namespace platform
