#include "values/EXDeferredScheduler.h"

#include "EventLoop.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <thread>

namespace {

// A scheduler with a short delay whose action counts its runs and when they happened.
struct CountingScheduler {
    CountingScheduler(double delay)
    {
        clock.start();
        scheduler.setDelay(delay);
        scheduler.setAction([this](const QVariant& argument) {
            runs.push_back(clock.elapsed());
            lastArgument = argument;
        });
    }
    EXDeferredScheduler scheduler;
    QElapsedTimer clock;
    std::vector<qint64> runs;
    QVariant lastArgument;
};

} // namespace

TEST(DeferredScheduler, CancelThenScheduleRunsOnceAfterTheLastRequest)
{
    CountingScheduler s(0.4);
    s.scheduler.setArgument(7);
    s.scheduler.scheduleDeferredAction();
    runEventLoopFor(50);
    s.scheduler.cancelDeferredAction();
    s.scheduler.scheduleDeferredAction();
    ASSERT_TRUE(runEventLoopUntil([&] { return !s.runs.empty(); }));
    runEventLoopFor(100);
    ASSERT_EQ(s.runs.size(), 1u);
    EXPECT_GE(s.runs[0], 440) << "the first request (due at 400 ms) was withdrawn";
    EXPECT_EQ(s.lastArgument, QVariant(7));
    EXPECT_FALSE(s.scheduler.actionPending());
}

TEST(DeferredScheduler, TwoRequestsWithoutCancelRunTwice)
{
    CountingScheduler s(0.05);
    s.scheduler.scheduleDeferredAction();
    s.scheduler.scheduleDeferredAction();
    runEventLoopFor(250);
    EXPECT_EQ(s.runs.size(), 2u);
}

TEST(DeferredScheduler, WithoutAnActionNothingIsPending)
{
    EXDeferredScheduler scheduler;
    scheduler.setDelay(0.01);
    scheduler.scheduleDeferredAction();
    runEventLoopFor(50);
    EXPECT_FALSE(scheduler.actionPending());
}

TEST(DeferredScheduler, RunFallingDueWhilePausedHappensOnceAtResume)
{
    CountingScheduler s(0.05);
    s.scheduler.pauseExecution();
    s.scheduler.scheduleDeferredAction();
    runEventLoopFor(200);
    EXPECT_TRUE(s.runs.empty());
    EXPECT_TRUE(s.scheduler.actionPending());
    s.scheduler.resumeExecution();
    EXPECT_EQ(s.runs.size(), 1u);
    runEventLoopFor(100);
    EXPECT_EQ(s.runs.size(), 1u);
}

TEST(DeferredScheduler, ResumeBeforeTheDelayRunsNowAndAgainWhenDue)
{
    CountingScheduler s(0.5);
    s.scheduler.pauseExecution();
    s.scheduler.scheduleDeferredAction();
    runEventLoopFor(30);
    s.scheduler.resumeExecution();
    EXPECT_EQ(s.runs.size(), 1u);
    EXPECT_TRUE(runEventLoopUntil([&] { return s.runs.size() == 2; }));
}

TEST(DeferredScheduler, ResumeWithoutPauseDoesNothing)
{
    CountingScheduler s(10.0);
    s.scheduler.scheduleDeferredAction();
    runEventLoopFor(20);
    ASSERT_TRUE(s.scheduler.actionPending());
    s.scheduler.resumeExecution();
    EXPECT_TRUE(s.runs.empty());
}

TEST(DeferredScheduler, ImmediateRunComesAtTheNextTurnFromAnyThread)
{
    CountingScheduler s(10.0);
    s.scheduler.scheduleImmediateAction();
    EXPECT_TRUE(s.runs.empty()) << "never inside the call";
    std::thread other([&] { s.scheduler.scheduleImmediateAction(); });
    other.join();
    ASSERT_TRUE(runEventLoopUntil([&] { return s.runs.size() == 2; }));
}
