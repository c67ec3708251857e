// The running-queue record of each thread, queue values, and the shared I/O pool.
#include "core/Queue.h"

#include "core/MainQueue.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <algorithm>
#include <thread>
#include <vector>

namespace platform {
namespace {

thread_local Queue* runningQueue = nullptr;

// Threads of the pool run the context until the process ends; the pool is stopped and joined by
// its static destructor so that sanitizers see no live threads at exit.
class IoPool {
public:
    IoPool()
        : guard_(asio::make_work_guard(context_))
    {
        const unsigned count = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] { context_.run(); });
    }
    ~IoPool()
    {
        guard_.reset();
        context_.stop();
        for (auto& thread : threads_)
            thread.join();
    }
    asio::io_context& context() { return context_; }

private:
    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::vector<std::thread> threads_;
};

} // namespace

Queue::Queue(QString label)
    : label_(std::move(label))
{
}

Queue::~Queue() = default;

void Queue::SpecificLock::lock()
{
    while (flag_.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
}

void Queue::setSpecific(const void* key, void* value)
{
    std::lock_guard<SpecificLock> lock(specificLock_);
    if (firstSpecific_.first == key || (!firstSpecific_.first && value)) {
        if (value) {
            firstSpecific_ = {key, value};
        } else if (moreSpecifics_.empty()) {
            firstSpecific_ = {nullptr, nullptr};
        } else {
            firstSpecific_ = moreSpecifics_.back();
            moreSpecifics_.pop_back();
        }
        return;
    }
    auto found = std::find_if(moreSpecifics_.begin(), moreSpecifics_.end(),
                              [key](const auto& entry) { return entry.first == key; });
    if (found != moreSpecifics_.end()) {
        if (value)
            found->second = value;
        else
            moreSpecifics_.erase(found);
    } else if (value) {
        moreSpecifics_.emplace_back(key, value);
    }
}

void* Queue::specific(const void* key) const
{
    std::lock_guard<SpecificLock> lock(specificLock_);
    if (firstSpecific_.first == key)
        return firstSpecific_.second;
    for (const auto& entry : moreSpecifics_) {
        if (entry.first == key)
            return entry.second;
    }
    return nullptr;
}

void* Queue::currentSpecific(const void* key)
{
    for (Queue* queue = current(); queue; queue = queue->targetQueue()) {
        if (void* value = queue->specific(key))
            return value;
    }
    return nullptr;
}

Queue* Queue::current()
{
    if (runningQueue)
        return runningQueue;
    if (MainQueue::isMainThread())
        return MainQueue::instance().get();
    return nullptr;
}

QString Queue::currentLabel()
{
    Queue* queue = current();
    return queue ? queue->label() : QString();
}

Queue::CurrentScope::CurrentScope(Queue* queue)
    : previous_(runningQueue)
{
    runningQueue = queue;
}

Queue::CurrentScope::~CurrentScope() { runningQueue = previous_; }

asio::io_context& ioContext()
{
    static IoPool pool;
    return pool.context();
}

} // namespace platform
