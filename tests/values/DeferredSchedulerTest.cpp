/*
 * Pins down how requests to a deferred scheduler become runs of its action. All cases but the last
 * use a manual clock: a request is posted, deliver() hands it over, and advance() moves time so
 * that due runs note their moment in a list. Cancelling, pausing and resuming are slipped in
 * between these steps, and the list then shows which runs were dropped, held or repeated. The last
 * case uses real timers and a second thread.
 */
#include "values/EXDeferredScheduler.h"

#include "EventLoop.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

namespace {

// A scheduler on a manual clock whose action records the moment of each run (milliseconds on
// that clock) and the argument it got.
struct CountingScheduler {
    explicit CountingScheduler(double delay)
    {
        // The delay is in seconds while the clock counts milliseconds, so 0.4 here means a run 400
        // ms after the request.
        scheduler.setDelay(delay);
        // The action captures this, so an instance has to stay where it was built.
        scheduler.setAction([this](const QVariant& argument) {
            runs.push_back(clock.elapsed());
            lastArgument = argument;
        });
    }
    // Hands the requests posted so far to the scheduler, as the next turn of the loop does.
    static void deliver() { QCoreApplication::sendPostedEvents(); }

    // Declared before the scheduler, so it is built first and destroyed last.
    EXDeferredScheduler::ManualClock clock;
    EXDeferredScheduler scheduler;
    std::vector<qint64> runs;
    QVariant lastArgument;
};

using Runs = std::vector<qint64>;

} // namespace

TEST(DeferredScheduler, CancelThenScheduleRunsOnceAfterTheLastRequest)
{
    CountingScheduler s(0.4);
    s.scheduler.setArgument(7);
    s.scheduler.scheduleDeferredAction();
    s.deliver();
    s.clock.advance(50);
    s.scheduler.cancelDeferredAction();
    s.scheduler.scheduleDeferredAction();
    s.deliver();
    // The second request was made at 50 ms and is due at 50 + 400 = 450. This step stops at 449,
    // and the next one reaches 450.
    s.clock.advance(399);
    EXPECT_EQ(s.runs, Runs{}) << "the first request (due at 400 ms) was withdrawn";
    s.clock.advance(1);
    EXPECT_EQ(s.runs, Runs{450});
    s.clock.advance(1000);
    EXPECT_EQ(s.runs, Runs{450});
    EXPECT_EQ(s.lastArgument, QVariant(7));
    EXPECT_FALSE(s.scheduler.actionPending());
}

TEST(DeferredScheduler, TwoRequestsWithoutCancelRunTwice)
{
    CountingScheduler s(0.05);
    s.scheduler.scheduleDeferredAction();
    s.scheduler.scheduleDeferredAction();
    s.deliver();
    s.clock.advance(49);
    EXPECT_EQ(s.runs, Runs{});
    s.clock.advance(1);
    // Requests are not merged: each keeps its own run, and both fall due at 50 ms.
    EXPECT_EQ(s.runs, (Runs{50, 50}));
}

TEST(DeferredScheduler, WithoutAnActionNothingIsPending)
{
    EXDeferredScheduler::ManualClock clock;
    EXDeferredScheduler scheduler;
    scheduler.setDelay(0.01);
    scheduler.scheduleDeferredAction();
    CountingScheduler::deliver();
    EXPECT_FALSE(scheduler.actionPending());
    EXPECT_EQ(clock.pendingRuns(), 0);
}

TEST(DeferredScheduler, RunFallingDueWhilePausedHappensOnceAtResume)
{
    CountingScheduler s(0.05);
    s.scheduler.pauseExecution();
    s.scheduler.scheduleDeferredAction();
    s.deliver();
    s.clock.advance(200);
    EXPECT_EQ(s.runs, Runs{});
    EXPECT_TRUE(s.scheduler.actionPending());
    s.scheduler.resumeExecution();
    // The run fell due at 50 ms and was held. Resuming performs it inside the call, with no
    // deliver() or advance(), so it is noted at 200.
    EXPECT_EQ(s.runs, Runs{200});
    s.clock.advance(1000);
    EXPECT_EQ(s.runs, Runs{200});
}

TEST(DeferredScheduler, ResumeBeforeTheDelayRunsNowAndAgainWhenDue)
{
    CountingScheduler s(0.5);
    s.scheduler.pauseExecution();
    s.scheduler.scheduleDeferredAction();
    s.deliver();
    s.clock.advance(30);
    s.scheduler.resumeExecution();
    EXPECT_EQ(s.runs, Runs{30});
    s.clock.advance(1000);
    // Resuming at 30 ms runs the waiting action early but leaves its timer in place, hence the
    // second run at 500.
    EXPECT_EQ(s.runs, (Runs{30, 500}));
}

TEST(DeferredScheduler, ResumeWithoutPauseDoesNothing)
{
    CountingScheduler s(10.0);
    s.scheduler.scheduleDeferredAction();
    s.deliver();
    ASSERT_TRUE(s.scheduler.actionPending());
    s.scheduler.resumeExecution();
    EXPECT_EQ(s.runs, Runs{});
}

TEST(DeferredScheduler, ImmediateRunComesAtTheNextTurnFromAnyThread)
{
    // Real timers: the run comes from the event loop, never inside the call.
    EXDeferredScheduler scheduler;
    scheduler.setDelay(10.0);
    int runs = 0;
    scheduler.setAction([&](const QVariant&) { ++runs; });
    scheduler.scheduleImmediateAction();
    EXPECT_EQ(runs, 0) << "never inside the call";
    std::thread other([&] { scheduler.scheduleImmediateAction(); });
    // After the join both requests have been made, so the wait ends at one run for each.
    other.join();
    ASSERT_TRUE(runEventLoopUntil([&] { return runs == 2; }));
}
