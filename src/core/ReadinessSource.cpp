// Readiness through asio's descriptor waits on the pool's reactor. Arming a wait re-registers the
// descriptor with the reactor, which reports a descriptor that is already ready, so events behave
// level-triggered. An idle queue runs the handler on the thread that received the event.
#include "core/ReadinessSource.h"

#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

struct WatchedDescriptor::Impl {
    explicit Impl(int fd)
        : descriptor(reactorContext(), fd)
    {
    }
    // Bound to the pool's own executor type rather than the type-erased default: the object and
    // each pending wait are then smaller (one of each per open connection).
    asio::posix::basic_stream_descriptor<asio::io_context::executor_type> descriptor;
    std::mutex mutex; // the asio object is shared by the sources' queue and its completions
};

std::shared_ptr<WatchedDescriptor> WatchedDescriptor::create(int fd)
{
    return std::make_shared<WatchedDescriptor>(Key(), fd);
}

WatchedDescriptor::WatchedDescriptor(Key, int fd)
    : impl_(std::make_unique<Impl>(fd))
    , fd_(fd)
{
}

WatchedDescriptor::~WatchedDescriptor() { release(); }

void WatchedDescriptor::release()
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->descriptor.is_open()) {
        impl_->descriptor.release();
        if (closesWhenReleased_)
            ::close(fd_);
    }
}

std::shared_ptr<ReadinessSource> ReadinessSource::create(
    std::shared_ptr<WatchedDescriptor> descriptor, Kind kind, std::shared_ptr<Queue> queue)
{
    auto source = std::make_shared<ReadinessSource>(Key(), std::move(descriptor), kind,
                                                    std::move(queue));
    source->weakSelf_ = source;
    return source;
}

ReadinessSource::ReadinessSource(Key, std::shared_ptr<WatchedDescriptor> descriptor, Kind kind,
                                 std::shared_ptr<Queue> queue)
    : descriptor_(std::move(descriptor))
    , kind_(kind)
    , queue_(std::move(queue))
{
    ++descriptor_->liveSources_;
}

ReadinessSource::~ReadinessSource()
{
    if (!cancelled_ && --descriptor_->liveSources_ == 0)
        descriptor_->release();
}

void ReadinessSource::setEventHandler(Block handler) { handler_ = std::move(handler); }

void ReadinessSource::setCancelHandler(Block handler) { cancelHandler_ = std::move(handler); }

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
        std::lock_guard<std::mutex> lock(descriptor_->impl_->mutex);
        asio::error_code ignored;
        descriptor_->impl_->descriptor.cancel(ignored);
    }
    if (Block handler = std::move(cancelHandler_))
        queue_->async(std::move(handler));
    cancelHandler_ = nullptr;
}

void ReadinessSource::arm()
{
    armed_ = true;
    std::weak_ptr<ReadinessSource> weak = weakSelf_;
    std::shared_ptr<Queue> queue = queue_;
    const auto wait = kind_ == Kind::Read ? asio::posix::descriptor_base::wait_read
                                          : asio::posix::descriptor_base::wait_write;
    std::lock_guard<std::mutex> lock(descriptor_->impl_->mutex);
    descriptor_->impl_->descriptor.async_wait(wait, [weak, queue](const asio::error_code& error) {
        const ReactorTurn turn;
        const bool aborted = error == asio::error::operation_aborted;
        queue->asyncFromPool([weak, aborted] {
            if (auto source = weak.lock())
                source->fired(aborted);
        });
    });
}

void ReadinessSource::fired(bool aborted)
{
    armed_ = false;
    if (cancelled_ || suspended_)
        return;
    if (!aborted && handler_) {
        Block handler = handler_; // the handler may replace or cancel the source
        handler();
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
