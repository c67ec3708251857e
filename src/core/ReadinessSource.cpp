// Readiness through the reactor of the pool's reactor context (asio's epoll reactor, used
// directly). Descriptors stay registered edge-triggered for their lifetime. A wait normally
// re-arms the registration, so that a descriptor that is already ready reports at once
// (level-triggered behaviour). A read wait whose owner has just read the descriptor dry needs no
// re-arming: the next bytes raise a fresh edge, so that wait only queues (one system call less
// per request). An idle queue runs the handler on the thread that received the event.
#include "core/ReadinessSource.h"

#include "core/SpareBlocks.h"

#include <asio/io_context.hpp>

#include <asio/detail/call_stack.hpp>
#include <asio/detail/reactor.hpp>
#include <asio/detail/reactor_op.hpp>
#include <asio/detail/scheduler.hpp>
#include <asio/detail/scheduler_thread_info.hpp>
#include <asio/detail/thread_context.hpp>
#include <asio/detail/thread_info_base.hpp>
#include <asio/detail/throw_error.hpp>
#include <asio/error.hpp>

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

using Reactor = asio::detail::reactor;
using Scheduler = asio::detail::scheduler;
using FiredFunction = void (*)(const std::shared_ptr<ReadinessSource>&, bool aborted);

// Waits dropped on this thread by the release in progress (null when none is).
thread_local int* droppedWaits = nullptr;

// The completion of a wait that runs on this thread (when `inCompletion`), numbered apart from
// every other completion of any thread. What it posts to the thread's private queue runs only
// after it.
std::atomic<uint64_t> nextThreadNumber{1};
thread_local uint64_t currentCompletion = nextThreadNumber.fetch_add(1) << 40;
thread_local bool inCompletion = false;

using ThreadCallStack =
    asio::detail::call_stack<asio::detail::thread_context, asio::detail::thread_info_base>;

// This thread's record in `scheduler`, when it runs that scheduler.
asio::detail::scheduler_thread_info* threadOf(asio::detail::scheduler& scheduler)
{
    return static_cast<asio::detail::scheduler_thread_info*>(ThreadCallStack::contains(&scheduler));
}

// One pending wait of a source. Completes on the reactor thread that saw the event (or as
// aborted after a cancel or release); the source's handler then runs on its queue.
class ReadinessWait final : public asio::detail::reactor_op {
public:
    ReadinessWait(bool edge, std::weak_ptr<ReadinessSource> source, std::shared_ptr<Queue> queue,
                  FiredFunction fired)
        : reactor_op(asio::error_code(), edge ? &performEdge : &performLevel, &complete)
        , source_(std::move(source))
        , queue_(std::move(queue))
        , fired_(fired)
    {
    }

    // From the thread's spare blocks: a wait per request then allocates nothing. (Asio's own
    // cache of operation blocks lasts one call into the context, and a reactor thread makes a
    // call per event: the wait a connection's first event frees would go back to malloc.)
    static void* operator new(std::size_t)
    {
        return SpareBlockAllocator<ReadinessWait>().allocate(1);
    }
    static void operator delete(void* pointer)
    {
        SpareBlockAllocator<ReadinessWait>().deallocate(static_cast<ReadinessWait*>(pointer), 1);
    }

private:
    // Readiness is all a wait asks for. An edge wait also tells the reactor that the descriptor
    // counts as drained, so that the next edge wait on it does not look again.
    static status performLevel(reactor_op*) { return done; }
    static status performEdge(reactor_op*) { return done_and_exhausted; }

    static void complete(void* owner, asio::detail::operation* base, const asio::error_code&,
                         std::size_t)
    {
        auto* wait = static_cast<ReadinessWait*>(base);
        std::weak_ptr<ReadinessSource> weak = std::move(wait->source_);
        std::shared_ptr<Queue> queue = std::move(wait->queue_);
        const FiredFunction fired = wait->fired_;
        const bool aborted = wait->ec_ == asio::error::operation_aborted;
        delete wait;
        if (!owner) {
            // Destroyed, not run: dropped by a release, or the reactor is shutting down.
            if (droppedWaits)
                ++*droppedWaits;
            return;
        }
        if (aborted && weak.expired())
            return; // its source is gone (a closed connection): nobody to tell
        const ReactorTurn turn;
        ++currentCompletion;
        const bool outer = !std::exchange(inCompletion, true);
        queue->asyncFromPool([weak = std::move(weak), aborted, fired] {
            if (auto source = weak.lock())
                fired(source, aborted);
        });
        if (outer)
            inCompletion = false;
    }

    std::weak_ptr<ReadinessSource> source_;
    std::shared_ptr<Queue> queue_;
    FiredFunction fired_;
};

} // namespace

namespace {

// The reactor context lives as long as the process: its services are looked up (each lookup
// takes the context's registry lock) and its reactor started once, not per descriptor.
struct ReactorServices {
    ReactorServices()
        : reactor(asio::use_service<Reactor>(reactorContext()))
        , scheduler(asio::use_service<Scheduler>(reactorContext()))
    {
        reactor.init_task();
    }
    Reactor& reactor;
    Scheduler& scheduler;
};

const ReactorServices& reactorServices()
{
    static const ReactorServices services;
    return services;
}

} // namespace

struct WatchedDescriptor::Impl {
    Impl()
        : reactor(reactorServices().reactor)
        , scheduler(reactorServices().scheduler)
    {
    }

    // Registers `fd` (under the mutex). A first read wait is registered together with the
    // descriptor, since the registration itself reports what is readable already; otherwise
    // (or should that fail) the descriptor alone, and false when that fails too.
    bool registerWith(int fd, asio::detail::reactor_op* firstRead)
    {
        if (firstRead) {
            // The wait counts as the reactor's work, as one started the ordinary way does.
            scheduler.work_started();
            if (reactor.register_internal_descriptor(Reactor::read_op, fd, data, firstRead) == 0) {
                registered.store(true, std::memory_order_release);
                return true;
            }
            // The wait stays with the failed registration: taken out and dropped.
            deregisterDroppingWaits(fd);
            reactor.cleanup_descriptor_data(data);
            return false;
        }
        if (const int error = reactor.register_descriptor(fd, data)) {
            reactor.cleanup_descriptor_data(data);
            asio::detail::throw_error(asio::error_code(error, asio::error::get_system_category()),
                                      "register");
        }
        registered.store(true, std::memory_order_release);
        return true;
    }

    // Takes `fd` out of the reactor and destroys its pending waits without running them; each
    // gives back the work it counted on the reactor.
    void deregisterDroppingWaits(int fd)
    {
        int dropped = 0;
        droppedWaits = &dropped;
        reactor.deregister_internal_descriptor(fd, data);
        droppedWaits = nullptr;
        for (; dropped > 0; --dropped)
            scheduler.work_finished();
    }

    // Closes `fd` on a reactor thread, without taking it out of the reactor first (the close
    // does that). The pending waits are dropped like those above rather than completed as
    // aborted: queued behind this thread's turn, they would make its next wait for events a
    // poll that returns at once (a system call per closed connection), for nothing, since
    // every source of the descriptor is gone or cancelled.
    void closeDroppingWaits(int fd)
    {
        // The reactor hands the aborted waits to this thread's private queue (a context of one
        // thread); what that queue held already is set aside and put back behind, but for a
        // wait of this descriptor posted there at once in this same completion (the reactor
        // took the descriptor for ready): that one has not run yet, and goes too.
        auto* thread = threadOf(scheduler);
        asio::detail::op_queue<asio::detail::scheduler_operation> earlier;
        const bool postedHere = postedWait && inCompletion && postedIn == currentCompletion;
        if (!postedHere) {
            earlier.push(thread->private_op_queue); // all of it at once
        } else {
            while (asio::detail::scheduler_operation* op = thread->private_op_queue.front()) {
                thread->private_op_queue.pop();
                if (op == postedWait) {
                    op->destroy();
                    --thread->private_outstanding_work; // the work its posting counted
                } else {
                    earlier.push(op);
                }
            }
        }
        postedWait = nullptr;
        reactor.deregister_descriptor(fd, data, true);
        ::close(fd);
        int dropped = 0;
        droppedWaits = &dropped;
        {
            asio::detail::op_queue<asio::detail::scheduler_operation> aborted;
            aborted.push(thread->private_op_queue); // destroyed with it, not run
        }
        droppedWaits = nullptr;
        for (; dropped > 0; --dropped)
            scheduler.work_finished();
        thread->private_op_queue.push(earlier);
        reactor.cleanup_descriptor_data(data);
    }

    Reactor& reactor;
    Scheduler& scheduler;
    Reactor::per_descriptor_data data = nullptr;
    // The last wait that the reactor posted to a reactor thread's private queue at once, and
    // the completion in which it did (it runs only after that completion).
    asio::detail::scheduler_operation* postedWait = nullptr;
    uint64_t postedIn = 0;
    // Registered with the reactor on the first wait (a descriptor that never waits costs no
    // system call); released once, after which nothing waits on it again. Set under the mutex;
    // a source's later waits read them without it (see ReadinessSource::arm).
    std::atomic<bool> registered{false};
    std::atomic<bool> released{false};
    std::mutex mutex; // the registration is shared by the sources' queue and their completions
};

std::shared_ptr<WatchedDescriptor> WatchedDescriptor::create(int fd)
{
    return std::allocate_shared<WatchedDescriptor>(SpareBlockAllocator<WatchedDescriptor>(), Key(),
                                                   fd);
}

WatchedDescriptor::WatchedDescriptor(Key, int fd)
    : fd_(fd)
{
    static_assert(sizeof(Impl) <= sizeof(implStorage_)
                  && alignof(Impl) <= alignof(std::max_align_t));
    new (implStorage_) Impl();
}

WatchedDescriptor::~WatchedDescriptor()
{
    // The last owner: whatever released it did so before the last reference went (no lock
    // needed to see that).
    if (!impl().released)
        release();
    impl().~Impl();
}

WatchedDescriptor::Impl& WatchedDescriptor::impl() const
{
    return *std::launder(reinterpret_cast<Impl*>(implStorage_));
}

void WatchedDescriptor::release()
{
    Impl& registration = impl();
    std::lock_guard<std::mutex> lock(registration.mutex);
    if (registration.released)
        return;
    registration.released = true;
    if (closesWhenReleased_ && !registration.registered)
        ::close(fd_);
    if (registration.registered) {
        if (closesWhenReleased_ && registration.scheduler.can_dispatch()) {
            // Closing on a reactor thread: the kernel takes the descriptor out of the epoll set
            // as it closes (a system call less per connection).
            registration.closeDroppingWaits(fd_);
            return;
        }
        // Every source of the descriptor is cancelled or gone, so nobody waits for the pending
        // waits: they are dropped here rather than completed as aborted, which from a thread
        // outside the reactor would wake one of its threads for each closed connection.
        registration.deregisterDroppingWaits(fd_);
        registration.reactor.cleanup_descriptor_data(registration.data);
        if (closesWhenReleased_)
            ::close(fd_);
    }
}

std::shared_ptr<ReadinessSource> ReadinessSource::create(
    std::shared_ptr<WatchedDescriptor> descriptor, Kind kind, std::shared_ptr<Queue> queue)
{
    auto source = std::allocate_shared<ReadinessSource>(SpareBlockAllocator<ReadinessSource>(),
                                                        Key(), std::move(descriptor), kind,
                                                        std::move(queue));
    source->weakSelf_ = source;
    return source;
}

ReadinessSource::ReadinessSource(Key, std::shared_ptr<WatchedDescriptor> descriptor, Kind kind,
                                 std::shared_ptr<Queue> queue)
    : descriptor_(std::move(descriptor))
    , queue_(std::move(queue))
    , kind_(kind)
{
    ++descriptor_->liveSources_;
}

ReadinessSource::~ReadinessSource()
{
    if (!cancelled_ && --descriptor_->liveSources_ == 0)
        descriptor_->release();
}

void ReadinessSource::setEventHandler(Handler handler)
{
    owner_.reset();
    owned_ = false;
    handler_ = std::move(handler);
}

void ReadinessSource::setEventHandler(std::weak_ptr<const void> owner, Handler handler)
{
    owner_ = std::move(owner);
    owned_ = true;
    handler_ = std::move(handler);
}

void ReadinessSource::setCancelHandler(Handler handler) { cancelHandler_ = std::move(handler); }

void ReadinessSource::resume()
{
    if (cancelled_ || !suspended_)
        return;
    suspended_ = false;
    if (!armed_)
        arm();
}

void ReadinessSource::suspend() { suspended_ = true; }

void ReadinessSource::cancel()
{
    if (cancelled_)
        return;
    cancelled_ = true;
    handler_ = nullptr;
    if (--descriptor_->liveSources_ == 0)
        descriptor_->release();
    else {
        // Wakes this source's pending wait; the other source re-arms its own on the abort.
        std::lock_guard<std::mutex> lock(descriptor_->impl().mutex);
        if (descriptor_->impl().registered && !descriptor_->impl().released)
            descriptor_->impl().reactor.cancel_ops(descriptor_->fd_, descriptor_->impl().data);
    }
    if (Handler handler = std::move(cancelHandler_))
        queue_->async(std::move(handler));
    cancelHandler_ = nullptr;
}

void ReadinessSource::arm()
{
    WatchedDescriptor::Impl& impl = descriptor_->impl();
    // The registration's lock is for its first wait and for a wait the reactor posts at once.
    // A registered descriptor's later waits need none: this source waits only while it is live
    // and not cancelled, and its registration is released only once every source is cancelled
    // or gone, so no release can come meanwhile (the reactor guards its own state).
    std::unique_lock<std::mutex> lock(impl.mutex, std::defer_lock);
    if (!impl.registered.load(std::memory_order_acquire))
        lock.lock();
    if (impl.released.load(std::memory_order_relaxed))
        return; // nothing to wait for (only a cancelled source gets here)
    armed_ = true;
    const bool edge = kind_ == Kind::Read && drained_;
    const auto makeWait = [&] {
        return new ReadinessWait(edge, weakSelf_, queue_,
                                 [](const std::shared_ptr<ReadinessSource>& source,
                                    bool aborted) { source->fired(aborted); });
    };
    if (!impl.registered.load(std::memory_order_relaxed)) {
        // A first wait for bytes goes in with the registration: no second call to arm it.
        if (kind_ == Kind::Read && impl.registerWith(descriptor_->fd_, makeWait()))
            return;
        impl.registerWith(descriptor_->fd_, nullptr);
    }
    auto* wait = makeWait();
    // Posted at once (rather than queued on the descriptor) shows as work of this thread's own.
    auto* thread = threadOf(impl.scheduler);
    const long privateWork = thread ? thread->private_outstanding_work : 0;
    impl.reactor.start_op(kind_ == Kind::Read ? Reactor::read_op : Reactor::write_op,
                          descriptor_->fd_, impl.data, wait, false, edge);
    if (thread && inCompletion && thread->private_outstanding_work != privateWork) {
        // Read by a release that closes on a reactor thread, and maybe written by the other
        // source's wait on another queue.
        if (!lock.owns_lock())
            lock.lock();
        impl.postedWait = wait;
        impl.postedIn = currentCompletion;
    }
}

void ReadinessSource::fired(bool aborted)
{
    armed_ = false;
    drained_ = false;
    if (cancelled_ || suspended_)
        return;
    if (!aborted && handler_) {
        // Held for the call; gone, it is about to cancel this source: nothing to run or wait for.
        std::shared_ptr<const void> owner;
        if (owned_ && !(owner = owner_.lock()))
            return;
        // Moved out for the call (the handler may replace or cancel the source), then put back
        // unless it was.
        Handler handler;
        std::swap(handler, handler_);
        handler();
        if (!handler_ && !cancelled_)
            handler_ = std::move(handler);
        // Let go before the next wait, as a handler holding its owner itself would have.
        owner.reset();
    }
    if (!cancelled_ && !suspended_ && !armed_)
        arm();
}

size_t ReadinessSource::readableBytes(int fd)
{
    int count = 0;
    if (::ioctl(fd, FIONREAD, &count) < 0 || count < 0)
        return 0;
    return size_t(count);
}

} // namespace platform
