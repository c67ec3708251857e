/*
 * Runs closures one at a time on a single detached thread, fed by a first-in-first-out queue and a
 * time-ordered map that share one mutex and one condition variable. Callers on other threads add
 * work and signal; the loop in run() takes one item per turn and executes it with the mutex
 * released, so work may itself queue more.
 */
#include "httpclient/NXRequestThread.h"

#include <atomic>
#include <memory>

namespace {

std::atomic<NXRequestThread*> started = nullptr;

} // namespace

NXRequestThread& NXRequestThread::sharedThread()
{
    // Leaked on purpose: the thread runs until the process ends.
    static NXRequestThread* thread = [] {
        auto* made = new NXRequestThread;
        started.store(made);
        return made;
    }();
    return *thread;
}

bool NXRequestThread::settle(std::chrono::milliseconds limit)
{
    // Read from the atomic rather than through sharedThread(), which would start the thread just
    // to wait for it.
    NXRequestThread* thread = started.load();
    if (!thread || thread->isCurrentThread())
        return true;
    // Shared with the thread: the wait may give up before the marker runs.
    struct Marker {
        std::mutex lock;
        std::condition_variable done;
        bool reached = false;
    };
    const auto marker = std::make_shared<Marker>();
    // The queue is first in, first out, so once the marker runs, everything queued before it has
    // finished.
    thread->perform([marker] {
        {
            std::lock_guard guard(marker->lock);
            marker->reached = true;
        }
        marker->done.notify_all();
    });
    std::unique_lock guard(marker->lock);
    return marker->done.wait_for(guard, limit, [&] { return marker->reached; });
}

NXRequestThread::NXRequestThread()
{
    std::thread thread([this] { run(); });
    // Set before the constructor returns, hence before any caller can queue work that compares
    // against it.
    id_ = thread.get_id();
    thread.detach();
}

void NXRequestThread::perform(std::function<void()> work)
{
    {
        std::lock_guard guard(lock_);
        work_.push_back(std::move(work));
    }
    workArrived_.notify_one();
}

void NXRequestThread::performAfter(double seconds, std::function<void()> work)
{
    const auto due = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(seconds));
    bool first;
    {
        std::lock_guard guard(lock_);
        // Behind work of equal or earlier time: the thread wakes for that one anyway and then
        // waits on for this. Each request's status check lands here, so most need no wake-up.
        const auto placed = delayed_.emplace(due, std::move(work));
        first = placed == delayed_.begin();
    }
    // With work due in 5 s pending, an item due in 3 s becomes first and must shorten the wait;
    // one due in 7 s need not.
    if (first)
        workArrived_.notify_one();
}

void NXRequestThread::performOrRun(std::function<void()> work)
{
    if (isCurrentThread())
        work();
    else
        perform(std::move(work));
}

bool NXRequestThread::isCurrentThread() const
{
    return std::this_thread::get_id() == id_;
}

void NXRequestThread::run()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock guard(lock_);
            for (;;) {
                // Due delayed work goes ahead of the queue, even of items queued earlier.
                if (!delayed_.empty()
                    && delayed_.begin()->first <= std::chrono::steady_clock::now()) {
                    work = std::move(delayed_.begin()->second);
                    delayed_.erase(delayed_.begin());
                    break;
                }
                if (!work_.empty()) {
                    work = std::move(work_.front());
                    work_.pop_front();
                    break;
                }
                // Either wait may end early, so the loop checks both containers again.
                if (delayed_.empty())
                    workArrived_.wait(guard);
                else
                    workArrived_.wait_until(guard, delayed_.begin()->first);
            }
        }
        work();
    }
}
