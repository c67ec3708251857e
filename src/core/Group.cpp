// Group members count up on enter and down on leave; waiters wake at zero.
#include "core/Group.h"

namespace platform {

void Group::async(Queue& queue, Block block)
{
    enter();
    queue.async([this, block = std::move(block)] {
        block();
        leave();
    });
}

void Group::enter()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++pending_;
}

void Group::leave()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (--pending_ == 0)
        condition_.notify_all();
}

void Group::wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait(lock, [this] { return pending_ == 0; });
}

} // namespace platform
