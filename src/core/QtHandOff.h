// QtHandOff: work handed to another thread through Qt's event queue or thread pool runs after it
// was handed over, but under locks ThreadSanitizer cannot see (Qt is not instrumented). A hand-off
// tells it that order: what the handing thread wrote before `handOver` happens before the
// receiving thread's `take`. The handing thread's writes inside `handOver` (into Qt's call object)
// come after that point, are ordered by Qt alone, and are left out of its record. Outside a
// ThreadSanitizer build both only run what they are given.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace platform {

// One for each way of handing work over, kept for the process (its address is the record's key).
class QtHandOff {
public:
    // Runs `post`, which hands work to another thread through Qt.
    template<class Post>
    void handOver(Post&& post)
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(this);
        __tsan_ignore_thread_begin();
        post();
        __tsan_ignore_thread_end();
#else
        post();
#endif
    }
    // The first thing the handed work does on its thread.
    void take()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(this);
#endif
    }
};

// Queues `work` to run on the thread of `receiver` through Qt's event queue, that order told.
inline void postThroughQt(QObject* receiver, std::function<void()> work)
{
    static QtHandOff handOff;
    handOff.handOver([&] {
        QMetaObject::invokeMethod(
            receiver,
            [work = std::move(work)] {
                handOff.take();
                work();
            },
            Qt::QueuedConnection);
    });
}

// Queues `work` for the main thread through Qt's event queue, that order told; nothing without an
// application object.
inline void postToMainThread(std::function<void()> work)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        postThroughQt(app, std::move(work));
}

// Runs `work` at once on the main thread, or where no application object exists; from any other
// thread queues it for the main thread as postToMainThread does.
inline void runOnMainThread(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        work();
    else
        postThroughQt(app, std::move(work));
}

// A copy of `text` that shares no data with it, for a string handed to another thread: a shared
// string's last release may happen inside Qt, where the thread checker cannot see it.
inline QString unsharedCopy(const QString& text)
{
    QString copy = text;
    copy.detach();
    return copy;
}

} // namespace platform
