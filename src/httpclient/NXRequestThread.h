// NXRequestThread: the one background thread of the HTTP client on which asynchronous requests
// start and cancellations and redirects are carried out. Its loop never ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

class NXRequestThread {
public:
    // The thread, started on first use; never destroyed. Safe on any thread.
    static NXRequestThread& sharedThread();

    // Queues `work` to run on the thread, in the order given, and returns at once.
    void perform(std::function<void()> work);
    // Runs `work` on the thread once `seconds` have passed.
    void performAfter(double seconds, std::function<void()> work);
    // Waits until the work queued so far (not the delayed work) has run, for at most `limit`;
    // true when it has. At once when the thread was never started. For the end of the process,
    // which must not destroy what that work still uses.
    static bool settle(std::chrono::milliseconds limit);
    // Runs `work` at once when called on the thread, else queues it.
    void performOrRun(std::function<void()> work);
    bool isCurrentThread() const;
    std::thread::id id() const { return id_; }

private:
    NXRequestThread();
    void run();

    std::mutex lock_;
    std::condition_variable workArrived_;
    std::deque<std::function<void()>> work_;
    // Delayed work by the time it falls due (equal times keep their order).
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> delayed_;
    std::thread::id id_;
};
