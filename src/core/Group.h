// platform::Group: a set of blocks handed to queues, awaited together.
#pragma once

#include "core/Queue.h"

#include <condition_variable>

namespace platform {

class Group {
public:
    Group() = default;
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    // Runs `block` on `queue` asynchronously as a member of the group.
    void async(Queue& queue, Block block);
    // Marks a member begun elsewhere; each enter needs one leave.
    void enter();
    void leave();
    // Blocks until every member has finished.
    void wait();

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    long pending_ = 0;
};

} // namespace platform
