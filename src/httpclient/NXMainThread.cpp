#include "httpclient/NXMainThread.h"

#include <QCoreApplication>
#include <QThread>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace {

// Qt's event queue runs a posted call after its posting, but under a lock that ThreadSanitizer
// cannot see (Qt is not instrumented). That order is told to it here: what the posting thread
// wrote before posting happens before the call. The posting thread's writes into Qt's call object
// itself are left out of its record, as they come after that point and are ordered by Qt alone.
#if defined(__SANITIZE_THREAD__)
char handOff;
#endif

void postedFromThisThread()
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(&handOff);
#endif
}

void runningOnMainThread()
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(&handOff);
#endif
}

template<class Post>
void unrecorded(Post post)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_ignore_thread_begin();
    post();
    __tsan_ignore_thread_end();
#else
    post();
#endif
}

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
    postedFromThisThread();
    unrecorded([&] {
        QMetaObject::invokeMethod(
            app,
            [work = std::move(work)] {
                runningOnMainThread();
                work();
            },
            Qt::QueuedConnection);
    });
}
