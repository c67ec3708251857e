// platform::ReadinessSource: calls a handler on a queue whenever a descriptor is readable (or
// writable), while resumed; platform::WatchedDescriptor is the descriptor's registration that the
// read and write sources of one descriptor share.
#pragma once

#include "core/Queue.h"

#include <cstddef>

namespace platform {

// One descriptor registered with the I/O pool (on the first wait of one of its sources). It
// never closes the descriptor: it is released from the pool when its last source is cancelled,
// before any cancel handler runs, so the descriptor number can be closed and reused safely.
class WatchedDescriptor {
public:
    static std::shared_ptr<WatchedDescriptor> create(int fd);
    ~WatchedDescriptor();
    WatchedDescriptor(const WatchedDescriptor&) = delete;
    WatchedDescriptor& operator=(const WatchedDescriptor&) = delete;

    int fd() const { return fd_; }
    // From now on the descriptor is closed when its last source is cancelled or destroyed (or
    // this goes first): its owner then needs no cancel handler to close it.
    void setClosesWhenReleased() { closesWhenReleased_ = true; }

    // Through create only (the key is private): the object and its count share one allocation.
    struct Key {
    private:
        friend class WatchedDescriptor;
        Key() = default;
    };
    WatchedDescriptor(Key, int fd);

private:
    friend class ReadinessSource;
    void release();

    struct Impl;
    Impl& impl() const;
    // The registration (Impl), kept inline: a descriptor is one allocation.
    alignas(std::max_align_t) mutable unsigned char implStorage_[96];
    int fd_;
    int liveSources_ = 0; // changed on the owners' queue only
    bool closesWhenReleased_ = false;
};

class ReadinessSource {
public:
    enum class Kind { Read, Write };

    // A suspended source for `descriptor`; its handlers run on `queue` (held strongly).
    static std::shared_ptr<ReadinessSource> create(std::shared_ptr<WatchedDescriptor> descriptor,
                                                   Kind kind, std::shared_ptr<Queue> queue);
    ~ReadinessSource();

    // The handler runs on the queue each time the descriptor is ready while the source is
    // resumed. The cancel handler runs once on the queue after cancel(). Set both before resuming.
    // (Kept as std::function: every connection holds these, and a Block is larger.)
    using Handler = std::function<void()>;
    void setEventHandler(Handler handler);
    // The same, run only while `owner` lives and holding it for the call: the handler may then
    // capture its owner as a plain pointer, which std::function keeps without an allocation.
    void setEventHandler(std::weak_ptr<const void> owner, Handler handler);
    void setCancelHandler(Handler handler);

    // These three must be called on the source's queue.
    void resume();
    void suspend();
    // Stops events for good; runs the cancel handler asynchronously. Idempotent.
    void cancel();

    bool isCancelled() const { return cancelled_; }

    // Read sources: whether the owner's last read of the descriptor since the last event came
    // back short or would block (the descriptor is then empty). The next wait of a drained
    // descriptor relies on the fresh edge its next bytes raise, without asking the kernel again;
    // any other read must say false. Called on the source's queue; an event clears it.
    void setDrained(bool drained) { drained_ = drained; }

    // Bytes readable on a descriptor (FIONREAD); 0 when the query fails.
    static size_t readableBytes(int fd);

    // Through create only (the key is private): the source and its count share one allocation.
    struct Key {
    private:
        friend class ReadinessSource;
        Key() = default;
    };
    ReadinessSource(Key, std::shared_ptr<WatchedDescriptor> descriptor, Kind kind,
                    std::shared_ptr<Queue> queue);

private:
    void arm();
    void fired(bool aborted);

    struct Self;
    std::shared_ptr<WatchedDescriptor> descriptor_;
    std::shared_ptr<Queue> queue_;
    Handler handler_;
    Handler cancelHandler_;
    std::weak_ptr<ReadinessSource> weakSelf_;
    std::weak_ptr<const void> owner_;
    Kind kind_;
    bool owned_ = false; // the handler runs only while owner_ lives
    bool suspended_ = true;
    bool armed_ = false;
    bool cancelled_ = false;
    bool drained_ = false;
};

} // namespace platform
