// platform::Semaphore: a counting semaphore (wait takes one, signal gives one back).
#pragma once

#include <condition_variable>
#include <mutex>

namespace platform {

class Semaphore {
public:
    explicit Semaphore(long count)
        : count_(count)
    {
    }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Blocks while the count is 0, then takes one.
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        condition_.wait(lock, [this] { return count_ > 0; });
        --count_;
    }
    // Takes one without blocking; false when none is free.
    bool tryWait()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count_ <= 0)
            return false;
        --count_;
        return true;
    }
    void signal()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++count_;
        }
        condition_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    long count_;
};

} // namespace platform
