// Timers over asio's steady_timer; the expiry callback only hops to the owner's queue, where a
// generation number discards firings of a schedule that was replaced or cancelled.
#include "core/TimerSource.h"

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>

namespace platform {

// The queue is set once at construction, so arm() can copy it into a callback that may outlive the
// timer.
struct TimerSource::Impl {
    explicit Impl(std::shared_ptr<Queue> q)
        : queue(std::move(q))
        , timer(ioContext())
    {
    }
    std::shared_ptr<Queue> queue;
    std::mutex mutex; // guards every field below and the asio timer
    asio::steady_timer timer;
    Block handler;
    Block cancelHandler;
    // Kept as an absolute time, so resuming re-arms the same moment; one that passed meanwhile
    // expires at once.
    std::chrono::steady_clock::time_point due;
    std::chrono::nanoseconds interval{0};
    // Raised by schedule(), resume(), cancel() and each repeat; a firing counts only if it carries
    // the current number.
    unsigned generation = 0;
    bool scheduled = false;
    bool suspended = true;
    bool pending = false; // fell due while suspended
    bool cancelled = false;
};

namespace {

std::chrono::nanoseconds toDuration(double seconds)
{
    if (seconds <= 0)
        return std::chrono::nanoseconds(0);
    if (seconds > 1e9) // beyond 30 years: never in practice, and no overflow
        seconds = 1e9;
    // At the cap, 1e9 s * 1e9 = 1e18 ns, below the int64_t limit of about 9.2e18.
    return std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9));
}

} // namespace

std::shared_ptr<TimerSource> TimerSource::create(std::shared_ptr<Queue> queue)
{
    std::shared_ptr<TimerSource> timer(new TimerSource(std::move(queue)));
    // arm() copies this weak pointer into its callbacks; the constructor could not set it, as no
    // shared_ptr owns the object by then.
    timer->weakSelf_ = timer;
    return timer;
}

TimerSource::TimerSource(std::shared_ptr<Queue> queue)
    : impl_(std::make_unique<Impl>(std::move(queue)))
{
}

TimerSource::~TimerSource()
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // A callback already on its way holds only a weak pointer, so it finds the timer gone. The
    // cancel handler is not queued here.
    impl_->timer.cancel();
}

void TimerSource::setEventHandler(Block handler)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

void TimerSource::setCancelHandler(Block handler)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->cancelHandler = std::move(handler);
}

void TimerSource::schedule(double delay, double interval)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->cancelled)
        return;
    impl_->due = std::chrono::steady_clock::now() + toDuration(delay);
    impl_->interval = toDuration(interval);
    impl_->scheduled = true;
    impl_->pending = false;
    ++impl_->generation;
    // While suspended the schedule is only stored; resume() arms it.
    if (!impl_->suspended)
        arm();
}

void TimerSource::resume()
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->cancelled || !impl_->suspended)
        return;
    impl_->suspended = false;
    ++impl_->generation;
    if (impl_->pending) {
        impl_->pending = false;
        // Missed repeats collapse into one: with a 10 s interval, due at 10 and suspended from 5
        // to 35, it fires at 35, then at 45.
        impl_->due = std::chrono::steady_clock::now();
    }
    if (impl_->scheduled)
        arm();
}

void TimerSource::suspend()
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // The asio wait keeps running; fired() turns its expiry into a pending one.
    impl_->suspended = true;
}

void TimerSource::cancel()
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->cancelled)
        return;
    impl_->cancelled = true;
    ++impl_->generation;
    impl_->timer.cancel();
    impl_->handler = nullptr;
    if (Block handler = std::move(impl_->cancelHandler))
        impl_->queue->async(std::move(handler));
    impl_->cancelHandler = nullptr;
}

// Called with the mutex held.
void TimerSource::arm()
{
    const unsigned generation = impl_->generation;
    std::weak_ptr<TimerSource> weak = weakSelf_;
    std::shared_ptr<Queue> queue = impl_->queue;
    // Setting the expiry cancels a wait still outstanding, whose callback then gets
    // operation_aborted. A firing already handed to the queue can't be recalled; its old
    // generation gives it away.
    impl_->timer.expires_at(impl_->due);
    impl_->timer.async_wait([weak, queue, generation](const asio::error_code& error) {
        if (error == asio::error::operation_aborted)
            return;
        queue->asyncFromPool([weak, generation] {
            if (auto timer = weak.lock())
                timer->fired(generation);
        });
    });
}

void TimerSource::fired(unsigned generation)
{
    Block handler;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (generation != impl_->generation || impl_->cancelled || !impl_->scheduled)
            return;
        if (impl_->suspended) {
            impl_->pending = true;
            return;
        }
        if (impl_->interval.count() > 0) {
            // Counted from the last due time, not from now, so lateness does not add up: due at 10
            // and run at 10.3, with an interval of 5 the next is at 15.
            impl_->due += impl_->interval;
            ++impl_->generation;
            arm();
        } else {
            impl_->scheduled = false;
        }
        handler = impl_->handler;
    }
    // Run without the mutex, which is not recursive, so the handler may call schedule(), suspend()
    // or cancel() on this timer.
    if (handler)
        handler();
}

} // namespace platform
