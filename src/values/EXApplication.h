// EXApplication: the process-wide application state that sync and server code read: whether the
// application is running (not yet terminating).
#pragma once

#include <atomic>
#include <cstdint>

class EXApplication {
public:
    // The one instance, made on first use; lives until the process ends.
    static EXApplication& sharedApplication();

    // The shell sets true when launching has finished and false when it terminates. Safe on any
    // thread.
    bool running() const { return running_.load(); }
    void setRunning(bool running) { running_.store(running); }
    // Nothing on the desktop runs as a background task.
    int64_t backgroundTaskCount() const { return 0; }

private:
    EXApplication() = default;
    std::atomic<bool> running_{false};
};
