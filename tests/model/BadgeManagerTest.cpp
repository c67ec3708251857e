// The shared badge service: which task changes update the badges, and updates asked for on
// other threads running on the main thread.
#include "model/BVBadgeManager.h"
#include "model/BVTask.h"

#include "EventLoop.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Records how often and on which thread it updates. The static members outlive the object, so a
// test can still read them after the last owner has let go.
class CountingBadgeManager : public BVBadgeManager {
public:
    ~CountingBadgeManager() override
    {
        // Copied before destroyed is set, because a test waits for destroyed and then reads this
        // count.
        updatesBeforeDestruction = updates.load();
        destroyed = true;
    }
    void updateAllBadgeValues() override
    {
        ++updates;
        ranOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    std::atomic<int> updates = 0;
    std::atomic<bool> ranOnMainThread = false;
    // Set by the destructor of each instance and not cleared between tests, so a test that waits
    // for it sets it to false first.
    static inline std::atomic<bool> destroyed = false;
    static inline std::atomic<int> updatesBeforeDestruction = 0;
};

// Counts its updates, and waits with them while updates are held (as the shell's does).
class HoldingBadgeManager : public BVBadgeManager {
public:
    void updateAllBadgeValues() override
    {
        // True while a hold lasts, and the request is remembered. The end of the last hold has to
        // come back through this method, since nothing else raises the count.
        if (!holdUpdate())
            ++updates;
    }
    int updates = 0;
};

class BadgeManagerTest : public ::testing::Test {
protected:
    // The installed manager belongs to the process; left in place, it would break a later test
    // that expects none.
    void TearDown() override { BVBadgeManager::setInstance(nullptr); }
};

} // namespace

TEST_F(BadgeManagerTest, NothingIsInstalledUntilSetInstance)
{
    EXPECT_EQ(BVBadgeManager::instance(), nullptr);
    auto manager = std::make_shared<CountingBadgeManager>();
    BVBadgeManager::setInstance(manager);
    EXPECT_EQ(BVBadgeManager::instance(), manager);
    BVBadgeManager::setInstance(nullptr);
    EXPECT_EQ(BVBadgeManager::instance(), nullptr);
}

TEST_F(BadgeManagerTest, OnlyChangesThatCanMoveACountUpdate)
{
    const QDateTime monday(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);
    BVTask task;
    task.setName(QStringLiteral("Renamed"));
    task.setNotes(QStringLiteral("New notes"));
    task.setStatus(2);
    task.setDue(monday);
    task.setCategoryRef(5);
    task.setProjectRef(7);

    struct Case {
        const char* what;
        int64_t status;
        QDateTime due;
        int64_t category;
        int64_t project;
        int updates;
    };
    // Each row is a previous state. The task itself holds 2, monday, 5 and 7, and a row that
    // brings an update differs from that in one value. 09:00 at an offset of 3600 seconds is 08:00
    // UTC, the same instant as monday.
    const Case cases[] = {
        {"only name and notes changed", 2, monday, 5, 7, 0},
        // Dates are values: an equal date in another object is no change.
        {"an equal due date", 2, QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::OffsetFromUTC,
                                           3600), 5, 7, 0},
        {"another status", 4, monday, 5, 7, 1},
        {"previously undated", 2, QDateTime(), 5, 7, 1},
        {"another due day", 2, monday.addDays(1), 5, 7, 1},
        {"another category", 2, monday, 6, 7, 1},
        {"moved to another project", 2, monday, 5, 8, 1},
        {"no previous state", -1, monday, 5, 7, 1},
    };
    for (const Case& c : cases) {
        CountingBadgeManager manager;
        manager.updateBadgeValuesForTask(task, c.status, c.due, c.category, c.project);
        EXPECT_EQ(manager.updates, c.updates) << c.what;
    }

    BVTask undated;
    CountingBadgeManager manager;
    // The expected 0 relies on a new task having references of 0 and a status other than -1, as a
    // previous status of -1 would force an update.
    manager.updateBadgeValuesForTask(undated, undated.status(), QDateTime(), 0, 0);
    EXPECT_EQ(manager.updates, 0) << "two absent dates are the same";
}

TEST_F(BadgeManagerTest, NoPreviousStateUpdatesEvenForAScratchboardTask)
{
    // -1 is also the Scratchboard status: a task that has just become (or was created as) a
    // Scratchboard note must not look unchanged to a caller that knows no previous state.
    const QDateTime monday(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);
    struct Case {
        const char* what;
        QDateTime due;
        int64_t category;
        int64_t project;
        int64_t previousCategory;
        int64_t previousProject;
    };
    // In each row the previous values equal the task's own, so a plain comparison would find no
    // change; the previous status of -1 alone brings the update.
    const Case cases[] = {
        {"status button, reported with its own values", monday, 5, 7, 5, 7},
        {"undated, reported with its own references", QDateTime(), 5, 7, 5, 7},
        {"new inline task without references", QDateTime(), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        BVTask task;
        task.setStatus(-1);
        task.setDue(c.due);
        task.setCategoryRef(c.category);
        task.setProjectRef(c.project);
        CountingBadgeManager manager;
        manager.updateBadgeValuesForTask(task, -1, c.due, c.previousCategory, c.previousProject);
        EXPECT_EQ(manager.updates, 1) << c.what;
    }
}

TEST_F(BadgeManagerTest, AnUpdateAskedForOnAWorkerRunsLaterOnTheMainThread)
{
    auto manager = std::make_shared<CountingBadgeManager>();
    CountingBadgeManager::destroyed = false;
    BVBadgeManager::setInstance(manager);
    // The test gives up its own reference and leaves the installed one. raw can be read until the
    // manager is destroyed; after that the static members have to serve.
    CountingBadgeManager* raw = manager.get();
    manager.reset();

    std::thread worker([] { BVBadgeManager::instance()->updateAllBadgeValuesOnMainThread(); });
    worker.join();
    // The main thread has not run its event loop yet, so the queued call cannot have run and the 0
    // does not depend on timing.
    EXPECT_EQ(raw->updates, 0) << "the worker does not wait for the update";

    // The queued call keeps the manager alive even when it is replaced meanwhile.
    BVBadgeManager::setInstance(nullptr);
    EXPECT_FALSE(CountingBadgeManager::destroyed);
    ASSERT_TRUE(runEventLoopUntil([&] { return CountingBadgeManager::destroyed.load(); }));
    EXPECT_EQ(CountingBadgeManager::updatesBeforeDestruction, 1);
}

TEST_F(BadgeManagerTest, TheQueuedUpdateRunsOnceOnTheMainThread)
{
    auto manager = std::make_shared<CountingBadgeManager>();
    std::thread worker([&] { manager->updateAllBadgeValuesOnMainThread(); });
    worker.join();
    manager->updateAllBadgeValuesOnMainThread();
    EXPECT_EQ(manager->updates, 0) << "queued even on the main thread";
    // Two requests give two updates: they are not merged into one. The further processEvents()
    // call would let a surplus one show.
    ASSERT_TRUE(runEventLoopUntil([&] { return manager->updates == 2; }));
    EXPECT_TRUE(manager->ranOnMainThread);
    QCoreApplication::processEvents();
    EXPECT_EQ(manager->updates, 2);
}

TEST_F(BadgeManagerTest, HeldUpdatesRunOnceWhenTheLastHoldEnds)
{
    auto manager = std::make_shared<HoldingBadgeManager>();
    // HeldUpdates is given no manager, so the one under test is installed first.
    BVBadgeManager::setInstance(manager);
    {
        const BVBadgeManager::HeldUpdates outer;
        {
            const BVBadgeManager::HeldUpdates inner;
            manager->updateAllBadgeValues();
            manager->updateAllBadgeValues();
        }
        // Asked for after the inner hold has ended, yet still held by the outer one: three
        // requests end in one update.
        manager->updateAllBadgeValues();
        EXPECT_EQ(manager->updates, 0);
    }
    EXPECT_EQ(manager->updates, 1);
    // A hold that nobody asked an update of ends with none; unheld, each update runs at once.
    { const BVBadgeManager::HeldUpdates quiet; }
    EXPECT_EQ(manager->updates, 1);
    manager->updateAllBadgeValues();
    EXPECT_EQ(manager->updates, 2);
}
