// Main-thread hops through queued invocations on the application object.
#include "core/MainQueue.h"

#include "core/QtHandOff.h"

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
    postToMainThread([this, block = std::move(block)] {
        CurrentScope scope(this);
        block();
    });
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
    // Qt's wait for the blocked caller is as invisible to ThreadSanitizer as its queue: both
    // directions are told.
    static QtHandOff there;
    static QtHandOff back;
    there.handOver([&] {
        QMetaObject::invokeMethod(
            app,
            [this, &block] {
                there.take();
                {
                    CurrentScope scope(this);
                    block();
                }
                back.handOver([] {});
            },
            Qt::BlockingQueuedConnection);
    });
    back.take();
}

} // namespace platform
