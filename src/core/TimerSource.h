// platform::TimerSource: a one-shot or repeating timer whose handler runs on a queue.
#pragma once

#include "core/Queue.h"

namespace platform {

class TimerSource {
public:
    // A suspended timer; its handler runs on `queue` (held strongly).
    static std::shared_ptr<TimerSource> create(std::shared_ptr<Queue> queue);
    ~TimerSource();

    void setEventHandler(Block handler);
    void setCancelHandler(Block handler);

    // Fires `delay` seconds after this call (or after resuming), then every `interval` seconds
    // when `interval` > 0, else once. Any thread; replaces the previous schedule.
    void schedule(double delay, double interval = 0);
    // Suspended timers keep their schedule; a firing that falls due while suspended is delivered
    // on resume.
    void resume();
    void suspend();
    // Stops it for good; the cancel handler runs once, asynchronously, on the queue.
    void cancel();

private:
    explicit TimerSource(std::shared_ptr<Queue> queue);
    void arm();
    void fired(unsigned generation);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::weak_ptr<TimerSource> weakSelf_;
};

} // namespace platform
