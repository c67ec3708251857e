// EXDeferredScheduler: runs one configured action on the main thread after a delay (or at the next
// turn of the event loop), can withdraw what is queued, and holds runs back while paused. A run
// that falls due while paused is remembered and happens once on resume.
#pragma once

#include <QVariant>

#include <functional>
#include <memory>

class EXDeferredScheduler {
    struct State;

public:
    // The action; an empty function means none is configured (scheduling then does nothing).
    using Action = std::function<void(const QVariant& argument)>;

    EXDeferredScheduler();
    // Queued runs still happen after the scheduler is gone; they keep its state alive.
    ~EXDeferredScheduler();
    EXDeferredScheduler(const EXDeferredScheduler&) = delete;
    EXDeferredScheduler& operator=(const EXDeferredScheduler&) = delete;

    // Configuration, on the main thread; takes effect for the next scheduling.
    void setAction(Action action);
    bool hasAction() const;
    void setArgument(const QVariant& argument);
    QVariant argument() const;
    void setDelay(double seconds);
    double delay() const;

    // Any thread: each only posts its work to the main thread and returns at once.
    void scheduleDeferredAction();  // a run `delay` seconds later
    void cancelDeferredAction();    // withdraws every queued run
    void scheduleImmediateAction(); // a run at the next turn of the event loop

    // Main thread.
    void pauseExecution();
    // Runs the action at once when a run is pending; does nothing when not paused.
    void resumeExecution();
    // Runs the action now unless paused (a paused run stays pending).
    void executeAction();
    bool actionPending() const;
    bool paused() const;

    // Tests only: while one exists, every scheduler queues its runs on this clock instead of on
    // timers. It stands still until told to move, and then runs what falls due on the thread
    // that moves it (the main thread). One at a time; runs still queued when it goes are dropped.
    class ManualClock {
    public:
        ManualClock();
        ~ManualClock();
        ManualClock(const ManualClock&) = delete;
        ManualClock& operator=(const ManualClock&) = delete;

        // Moves on by `milliseconds`, running each run that falls due, earliest first, each at
        // its own moment (a run queued by a run is due counting from that moment).
        void advance(qint64 milliseconds);
        // Milliseconds since the clock was made.
        qint64 elapsed() const;
        // Runs queued and not withdrawn.
        int pendingRuns() const;

    private:
        friend struct EXDeferredScheduler::State;
        struct Queue;
        std::unique_ptr<Queue> queue_;
    };

private:
    std::shared_ptr<State> state_;
};
