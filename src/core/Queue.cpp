// The running-queue record of each thread, queue values, and the shared I/O pool.
#include "core/Queue.h"

#include "core/MainQueue.h"

#include <asio/detail/scheduler.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace platform {
namespace {

// The reactor: the context that waits for descriptors' readiness, apart from the pool that
// runs serial queues and timers. Created with a concurrency hint of one, it runs the handler of
// an event on the thread that waited for it and then waits again on that same thread: a context
// shared by many threads instead wakes another one to take over the wait on every event, and
// that hand-off was most of the cost of a small request.
//
// Handlers run socket work and the delegate blocks that continue it, which may hold the thread
// (a slow reply, a wait for another thread, even for another descriptor's event). Stand-in
// threads sleep on the same context, and a watchdog posts an empty handler when one turn has held
// its thread for a whole period: that wakes a stand-in, which takes over the waiting and the
// events queued behind the slow one.
class Reactor;
// The reactor once made, for the turns of its threads (which it starts only after setting it):
// a turn per event then skips the look-up of the pool.
std::atomic<Reactor*> theReactor{nullptr};

class Reactor {
public:
    explicit Reactor(unsigned threads)
        : context_(1)
        , guard_(asio::make_work_guard(context_))
    {
        theReactor.store(this, std::memory_order_release);
        for (unsigned i = 0; i < threads; ++i)
            threads_.emplace_back([this] { run(); });
        watchdog_ = std::thread([this] { watch(); });
    }
    ~Reactor()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        watchdog_.join();
        guard_.reset();
        context_.stop();
        for (auto& thread : threads_)
            thread.join();
    }
    asio::io_context& context() { return context_; }

    void turnStarted()
    {
        started_.fetch_add(1);
        if (!watching_.load())
            startWatching();
    }
    void turnFinished() { finished_.fetch_add(1, std::memory_order_release); }

private:
    static constexpr std::chrono::milliseconds kPeriod{50};
    // How long a thread keeps looking for the next event after a turn before it sleeps. On one
    // connection the next event (the request after an accept, the next request after a reply)
    // comes within tens of microseconds, and a sleeping thread's wake-up costs more than that on
    // a virtual machine. A busy stretch lasts at most this much longer than its last event.
    static constexpr std::chrono::microseconds kSpin {50};

    void run()
    {
        // A wait of no time runs ready handlers, or looks at the descriptors without blocking.
        // Unlike a poll of the context, it wakes no stand-in when it finds nothing: the
        // stand-ins sleep on, as the watchdog alone calls them.
        auto& scheduler = asio::use_service<asio::detail::scheduler>(context_);
        asio::error_code error;
        using Clock = std::chrono::steady_clock;
        while (context_.run_one() != 0) {
            // The clock is read only by a look that finds nothing, and the spell starts at the
            // first such look after the last event (no deadline until then): under load every look
            // runs a handler, and two clock reads per event were a visible part of a small
            // request's own time.
            std::optional<Clock::time_point> until;
            for (;;) {
                if (scheduler.wait_one(0, error) != 0) {
                    until.reset();
                    continue;
                }
                const Clock::time_point now = Clock::now();
                if (!until)
                    until = now + kSpin;
                else if (now >= *until)
                    break;
            }
        }
    }

    void startWatching()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (watching_.load())
                return;
            watching_.store(true);
        }
        wake_.notify_one();
    }

    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        uint64_t lastStarted = 0;
        uint64_t handedOver = 0;
        while (!stopping_) {
            if (!watching_.load()) {
                wake_.wait(lock, [this] { return stopping_ || watching_.load(); });
                lastStarted = started_.load();
                continue;
            }
            if (wake_.wait_for(lock, kPeriod, [this] { return stopping_; }))
                break;
            const uint64_t finished = finished_.load(std::memory_order_acquire);
            const uint64_t started = started_.load();
            if (started == finished) {
                // Quiet for a whole period: sleep until the next turn, unless one has just begun
                // (its thread saw the watchdog still awake and did not wake it).
                if (started == lastStarted) {
                    watching_.store(false);
                    if (started_.load() != started)
                        watching_.store(true);
                }
            } else if (started == lastStarted && handedOver != started) {
                // No turn began since the last look while one still runs: a stand-in takes over.
                handedOver = started;
                asio::post(context_, [] {});
            }
            lastStarted = started;
        }
    }

    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::vector<std::thread> threads_;
    std::atomic<uint64_t> started_{0};
    std::atomic<uint64_t> finished_{0};
    std::atomic<bool> watching_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread watchdog_;
};

// Threads of the pool run the context until the process ends; the pool is stopped and joined by
// its static destructor so that sanitizers see no live threads at exit.
class IoPool {
public:
    // The reactor has as many threads as the pool: it bears as many held handlers at once as
    // the pool did when it also waited for descriptors. All but one sleep in the normal case.
    IoPool()
        : guard_(asio::make_work_guard(context_))
        , reactor_(threadCount())
    {
        for (unsigned i = 0; i < threadCount(); ++i)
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
    Reactor& reactor() { return reactor_; }

private:
    static unsigned threadCount() { return std::max(2u, std::thread::hardware_concurrency()); }

    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::vector<std::thread> threads_;
    Reactor reactor_;
};

IoPool& ioPool()
{
    static IoPool pool;
    return pool;
}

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
    if (running_)
        return running_;
    if (MainQueue::isMainThread())
        return MainQueue::instance().get();
    return nullptr;
}

QString Queue::currentLabel()
{
    Queue* queue = current();
    return queue ? queue->label() : QString();
}

constinit thread_local Queue* Queue::running_ = nullptr;

asio::io_context& ioContext() { return ioPool().context(); }

asio::io_context& reactorContext() { return ioPool().reactor().context(); }

namespace {

Reactor& turnsReactor()
{
    Reactor* const reactor = theReactor.load(std::memory_order_acquire);
    return reactor ? *reactor : ioPool().reactor();
}

} // namespace

ReactorTurn::ReactorTurn() { turnsReactor().turnStarted(); }

ReactorTurn::~ReactorTurn() { turnsReactor().turnFinished(); }

} // namespace platform
