/*
 * Checks when the abstract database logger saves and deletes, using a subclass that counts hook
 * calls instead of touching a database. Each test adds a fresh logger to the process-wide facade
 * and reports messages synchronously, so the counters can be read right after a report. Effects of
 * setters and timers arrive later on the logger's queue, so tests hop onto that queue or poll
 * before checking them.
 */
#include "LoggerTestSupport.h"

#include "log/NXAbstractDatabaseLogger.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Records what the base asks of its hooks; takes messages while `accepts` is true.
class RecordingDatabaseLogger : public NXAbstractDatabaseLogger {
public:
    std::atomic<bool> accepts {true};
    std::atomic<int> taken {0};
    std::atomic<int> saves {0};
    std::atomic<int> deletes {0};
    std::atomic<int> savesAndDeletes {0};
    std::atomic<int> savedEntries {0};

protected:
    bool db_log(const std::shared_ptr<NXLogMessage>&) override
    {
        if (accepts)
            ++taken;
        // The answer tells the base whether the entry counts as unsaved; a refused message starts
        // no timer and moves no threshold.
        return accepts;
    }
    void db_save() override
    {
        ++saves;
        // A running total of entries taken, not the size of this batch: two saves of one entry
        // each leave 2 here.
        savedEntries = taken.load();
    }
    void db_delete() override { ++deletes; }
    void db_saveAndDelete() override { ++savesAndDeletes; }
};

class DatabaseLoggerTest : public ::testing::Test {
protected:
    void SetUp() override { NXLog::addLogger(logger_); }
    void TearDown() override
    {
        NXLog::removeAllLoggers();
        NXLog::loggingQueue()->sync([] {});
    }
    void report(int count)
    {
        for (int i = 0; i < count; ++i)
            NXLog::log(false, 7, NXLogFlagInfo, 80, __FILE__, __func__, __LINE__, nullptr,
                       QStringLiteral("entry %1").arg(i));
    }
    template<class T>
    T onQueue(const std::function<T()>& read)
    {
        // Draining first lets a setter's queued work finish; the read then runs on the logger's
        // own queue, and sync returns only after `result` is filled.
        drainLogger(*logger_);
        T result {};
        logger_->loggerQueue()->sync([&] { result = read(); });
        return result;
    }
    bool saveTimerSuspended()
    {
        return onQueue<bool>([this] { return logger_->isSaveTimerSuspended(); });
    }

    std::shared_ptr<RecordingDatabaseLogger> logger_ = std::make_shared<RecordingDatabaseLogger>();
};

TEST_F(DatabaseLoggerTest, TheFiveHundredthMessageSavesAtOnce)
{
    report(499);
    EXPECT_EQ(logger_->saves, 0);
    EXPECT_FALSE(saveTimerSuspended()) << "the first unsaved entry starts the save timer";
    // Entry 500 reaches the default threshold, so the save happens within this report and the
    // timer has nothing left to wait for.
    report(1);
    EXPECT_EQ(logger_->saves, 1);
    EXPECT_EQ(logger_->savedEntries, 500);
    EXPECT_TRUE(saveTimerSuspended());
}

TEST_F(DatabaseLoggerTest, ASingleMessageIsSavedAfterTheInterval)
{
    logger_->setSaveInterval(0.1);
    report(1);
    EXPECT_TRUE(waitUntil([&] { return logger_->saves == 1; }));
    EXPECT_TRUE(saveTimerSuspended());
    // The timer runs again only for the next unsaved entry.
    report(1);
    EXPECT_TRUE(waitUntil([&] { return logger_->saves == 2; }));
    EXPECT_EQ(logger_->savedEntries, 2);
}

TEST_F(DatabaseLoggerTest, AMessageTheSubclassDoesNotTakeChangesNothing)
{
    logger_->accepts = false;
    // 600 is above the default threshold of 500, so counting refused messages would show up as a
    // save.
    report(600);
    EXPECT_EQ(onQueue<unsigned>([this] { return logger_->unsavedCount(); }), 0u);
    EXPECT_TRUE(saveTimerSuspended());
    EXPECT_EQ(logger_->saves, 0);
}

TEST_F(DatabaseLoggerTest, LoweringTheThresholdSavesAndZeroNeverSavesByCount)
{
    report(10);
    // Ten entries are already unsaved, so the setter itself triggers the save without a further
    // message.
    logger_->setSaveThreshold(5);
    EXPECT_EQ(onQueue<int>([this] { return logger_->saves.load(); }), 1);
    logger_->setSaveThreshold(0);
    report(1000);
    EXPECT_EQ(logger_->saves, 1);
    EXPECT_EQ(logger_->saveThreshold(), 0u);
}

TEST_F(DatabaseLoggerTest, LoweringMaxAgeDeletesAndRaisingItDoesNot)
{
    EXPECT_EQ(logger_->maxAge(), 604800.0);
    logger_->setMaxAge(86400);
    EXPECT_EQ(onQueue<int>([this] { return logger_->deletes.load(); }), 1);
    logger_->setMaxAge(2 * 604800);
    EXPECT_EQ(onQueue<int>([this] { return logger_->deletes.load(); }), 1);
    // The total goes from 1 to 2 over both calls, so just one of the steps to 0 and to 60 deletes.
    logger_->setMaxAge(0);
    logger_->setMaxAge(60);
    EXPECT_EQ(onQueue<int>([this] { return logger_->deletes.load(); }), 2);
}

TEST_F(DatabaseLoggerTest, TheDeleteTimerDeletesPeriodically)
{
    logger_->setDeleteInterval(0.05);
    EXPECT_TRUE(waitUntil([&] { return logger_->deletes >= 2; }));
    logger_->setDeleteInterval(0);
    const int deletes = onQueue<int>([this] { return logger_->deletes.load(); });
    logger_->loggerQueue()->sync([] {});
    // One extra delete is allowed for a timer tick that was already under way when the interval
    // became 0.
    EXPECT_LE(logger_->deletes, deletes + 1);
}

TEST_F(DatabaseLoggerTest, FlushWithNothingUnsavedCallsNoHookAndSuspendsTheSaveTimer)
{
    NXLog::flushLog();
    EXPECT_EQ(logger_->saves + logger_->savesAndDeletes + logger_->deletes, 0);
    EXPECT_TRUE(saveTimerSuspended());

    report(3);
    EXPECT_FALSE(saveTimerSuspended());
    NXLog::flushLog();
    EXPECT_EQ(logger_->saves, 1);
    EXPECT_TRUE(saveTimerSuspended());
}

TEST_F(DatabaseLoggerTest, DeleteOnEverySaveUsesTheCombinedHookAndRemovalSavesWhatIsPending)
{
    logger_->setDeleteOnEverySave(true);
    report(2);
    NXLog::flushLog();
    EXPECT_EQ(logger_->savesAndDeletes, 1);
    logger_->setDeleteOnEverySave(false);
    // These two entries are still pending at removal, which saves them through the plain hook; 2 +
    // 2 gives the total of 4.
    report(2);
    NXLog::removeLogger(logger_);
    drainLogger(*logger_);
    EXPECT_EQ(logger_->saves, 1);
    EXPECT_EQ(logger_->savedEntries, 4);
}

} // namespace
