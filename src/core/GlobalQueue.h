// platform::GlobalQueue: the one concurrent queue for blocking work, on a small pool of its own
// so that blocking blocks never hold the I/O pool's threads.
#pragma once

#include "core/Queue.h"

namespace platform {

class GlobalQueue final : public Queue {
public:
    // The process-wide instance (label "com.brivanta.global").
    static std::shared_ptr<GlobalQueue> instance();
    static const char* labelText() { return "com.brivanta.global"; }
    ~GlobalQueue() override;

    void async(Block block) override;
    // Runs `block` on the caller's thread at once (blocks of a concurrent queue do not wait).
    void sync(const Block& block) override;
    bool isConcurrent() const override { return true; }

private:
    GlobalQueue();
    struct Pool;
    std::unique_ptr<Pool> pool_;
};

} // namespace platform
