// The roll-over of completed repeating tasks: the next due date of every repeat code and custom
// rule (month ends, leap years, daylight-saving changes, rules without occurrences), the
// occurrence's completed copy, and both writes succeeding or failing together.
#include "model/BVObjectManager.h"
#include "values/EXCalendar.h"

#include "ZoneAndLocale.h"
#include "LogCapture.h"
#include "ObjectManagerFixture.h"

#include <sqlite3.h>

namespace {

// A wall time "yyyy-MM-dd HH:mm" in the process's current zone.
QDateTime local(const char* text)
{
    // The parsed value serves only for its calendar fields. The instant itself comes from the
    // calendar below, so the text is read in the zone that is current at the moment of the call.
    const QDateTime wall = QDateTime::fromString(QString::fromLatin1(text),
                                                 QStringLiteral("yyyy-MM-dd HH:mm"));
    EXDateComponents c;
    c.year = wall.date().year();
    c.month = wall.date().month();
    c.day = wall.date().day();
    c.hour = wall.time().hour();
    c.minute = wall.time().minute();
    c.second = 0;
    return EXCalendar::currentCalendar().dateFromComponents(c);
}

// Gives the clock time in the zone current at the call, so expectations can be written as wall
// times. An invalid date becomes "none", which never equals an expected date and reads clearly in
// a failure message.
QString wallText(const QDateTime& date)
{
    return date.isValid()
        ? EXCalendar::currentCalendar().stringFromDate(date, QStringLiteral("yyyy-MM-dd HH:mm"))
        : QStringLiteral("none");
}

// A repeat code with the details of a custom rule. Codes 1 to 7 stand alone, so {1} is a complete
// daily rule with zeros for the rest. Code 8 reads the other fields: frequency 0 counts days, 1
// weeks, 2 months, 3 years. The mask starts at bit 0 for Sunday in weekly rules, for the 1st in
// monthly rules and for January in yearly rules, so {8, 1, 2, bit(1)} means every second week on
// Monday.
struct Rule {
    int64_t repeat;
    int64_t frequency = 0;
    int64_t interval = 0;
    int64_t mask = 0;
};

// The shift is done in 64 bits because the cases go up to bit(31), which a 32-bit int cannot hold
// as a positive value.
constexpr int64_t bit(int n) { return int64_t(1) << n; }

// Each test stores completed tasks through the object manager, runs a roll-over pass and then
// reads the rows back. The fixed task name ties addCompleted() to the query in copies().
class RepeatingTasksTest : public ObjectManagerTest {
protected:
    // Stores a task that is due for rolling, unless its repeat code is 0, and answers the object
    // used to store it. Tests look at the outcome by loading the oid again, since the pass is
    // judged by what it wrote to the database. Other properties, such as a reminder, are set
    // afterwards and need a saveTask().
    std::shared_ptr<BVTask> addCompleted(const Rule& rule, const QDateTime& due,
                                         int64_t masterId = 0)
    {
        auto task = BVObjectManager::newTask();
        task->setName(QStringLiteral("Water the plants"));
        task->setNotes(QStringLiteral("Both balconies"));
        task->setStatus(BVTask::StatusCompleted);
        task->setDue(due);
        task->setRepeat(rule.repeat);
        task->setRepeatFrequency(rule.frequency);
        task->setRepeatInterval(rule.interval);
        task->setRepeatOccurrences(rule.mask);
        task->setMasterId(masterId);
        // EXPECT rather than ASSERT: GoogleTest's ASSERT macros return without a value and so do
        // not compile in a function that answers a task.
        EXPECT_TRUE(BVObjectManager::addTask(*task));
        return task;
    }
    // The completed copies with repeat 0 of the task's name.
    int64_t copies()
    {
        // Status 4 is the completed status. The repeating task itself is left out by its nonzero
        // repeat code, so before a roll-over the count is 0 even though the task is completed.
        return db.scalar(QStringLiteral("SELECT count(*) FROM bv_task WHERE bv_status = 4 "
                                        "AND bv_repeat = 0 AND bv_name = 'Water the plants'"));
    }
};

} // namespace

// Every case goes through the same cycle: store one completed task, run one pass, compare the row
// and the number of copies, then empty the table.
TEST_F(RepeatingTasksTest, EveryRepeatCodeAndCustomRuleRollsToItsNextDate)
{
    // The locale matters as well as the zone, because it decides on which weekday a week begins.
    struct Case {
        const char* what;
        const char* zone;
        const char* locale;
        Rule rule;
        const char* due;
        const char* next; // nullptr: no date, the task stays completed and unchanged
    };
    // Dates a month lacks differ by rule. Code 4 lets them run over: 31 January 2026 plus a month
    // is 31 February, which becomes 3 March, or 2 March in leap year 2024. A custom monthly mask
    // skips such months, so 31 March leads to 31 May. For every second Sunday from Wednesday 4
    // March, a week begun on Sunday has its Sunday behind it and the next one counted starts on
    // the 15th, while a week begun on Monday still has the 8th ahead. 65539 is 65536 + 3, so cut
    // to 16 bits it would pass for yearly.
    const Case cases[] = {
        {"every day", "Europe/Berlin", "en_US", {1}, "2026-03-02 08:00", "2026-03-03 08:00"},
        {"every week", "Europe/Berlin", "en_US", {2}, "2026-03-02 08:00", "2026-03-09 08:00"},
        {"every two weeks", "Europe/Berlin", "en_US", {3}, "2026-03-02 08:00",
         "2026-03-16 08:00"},
        {"every month, a day the month lacks", "Europe/Berlin", "en_US", {4},
         "2026-01-31 08:00", "2026-03-03 08:00"},
        {"every month in a leap year", "Europe/Berlin", "en_US", {4}, "2024-01-31 08:00",
         "2024-03-02 08:00"},
        {"every month from December", "Europe/Berlin", "en_US", {4}, "2026-12-15 08:00",
         "2027-01-15 08:00"},
        {"every month: minutes drop", "Europe/Berlin", "en_US", {4}, "2026-05-10 08:30",
         "2026-06-10 08:00"},
        {"every two months from November", "Europe/Berlin", "en_US", {5}, "2026-11-15 08:00",
         "2027-01-15 08:00"},
        {"every two months from December", "Europe/Berlin", "en_US", {5}, "2026-12-15 08:00",
         "2027-02-15 08:00"},
        {"every quarter from November", "Europe/Berlin", "en_US", {6}, "2026-11-15 08:00",
         "2027-02-15 08:00"},
        {"every quarter from October", "Europe/Berlin", "en_US", {6}, "2026-10-01 08:00",
         "2027-01-01 08:00"},
        {"every year from 29 February", "Europe/Berlin", "en_US", {7}, "2024-02-29 08:00",
         "2025-03-01 08:00"},
        {"every year near the last year", "Europe/Berlin", "en_US", {7}, "9999-06-01 08:00",
         nullptr},
        {"unknown repeat code", "Europe/Berlin", "en_US", {9}, "2026-03-02 08:00", nullptr},

        // Daylight saving: the clock time stays.
        {"day into summer time, Berlin", "Europe/Berlin", "en_US", {1}, "2026-03-28 08:00",
         "2026-03-29 08:00"},
        {"day onto a skipped hour, Berlin", "Europe/Berlin", "en_US", {1}, "2026-03-28 02:30",
         "2026-03-29 03:30"},
        {"week out of summer time, Berlin", "Europe/Berlin", "en_US", {2}, "2026-10-20 08:00",
         "2026-10-27 08:00"},
        {"month into summer time, Berlin", "Europe/Berlin", "en_US", {4}, "2026-03-10 08:00",
         "2026-04-10 08:00"},
        {"day into summer time, New York", "America/New_York", "en_US", {1},
         "2026-03-07 08:00", "2026-03-08 08:00"},
        {"week out of summer time, New York", "America/New_York", "en_US", {2},
         "2026-10-31 08:00", "2026-11-07 08:00"},
        {"custom weekly across the change, New York", "America/New_York", "en_US",
         {8, 1, 1, bit(1)}, "2026-03-06 08:00", "2026-03-09 08:00"},

        {"custom every 3 days", "Europe/Berlin", "en_US", {8, 0, 3}, "2026-03-02 08:00",
         "2026-03-05 08:00"},
        {"custom every 2 weeks Mon+Wed, from Monday", "Europe/Berlin", "en_US",
         {8, 1, 2, bit(1) | bit(3)}, "2026-03-02 08:00", "2026-03-04 08:00"},
        {"custom every 2 weeks Mon+Wed, from Wednesday", "Europe/Berlin", "en_US",
         {8, 1, 2, bit(1) | bit(3)}, "2026-03-04 08:00", "2026-03-16 08:00"},
        {"custom every 2 weeks on Sunday, weeks from Sunday", "Europe/Berlin", "en_US",
         {8, 1, 2, bit(0)}, "2026-03-04 08:00", "2026-03-15 08:00"},
        {"custom every 2 weeks on Sunday, weeks from Monday", "Europe/Berlin", "de_DE",
         {8, 1, 2, bit(0)}, "2026-03-04 08:00", "2026-03-08 08:00"},
        {"custom monthly on the 31st from 31 March", "Europe/Berlin", "en_US",
         {8, 2, 1, bit(30)}, "2026-03-31 08:00", "2026-05-31 08:00"},
        {"custom monthly on the 15th from 10 June", "Europe/Berlin", "en_US",
         {8, 2, 3, bit(14)}, "2026-06-10 08:00", "2026-06-15 08:00"},
        {"custom monthly on the 30th past February", "Europe/Berlin", "en_US",
         {8, 2, 1, bit(29)}, "2026-01-30 08:00", "2026-03-30 08:00"},
        {"custom monthly on the 29th in a leap year", "Europe/Berlin", "en_US",
         {8, 2, 1, bit(28)}, "2024-01-29 08:00", "2024-02-29 08:00"},
        {"custom monthly into the next year", "Europe/Berlin", "en_US",
         {8, 2, 1, bit(4) | bit(19)}, "2026-12-25 08:00", "2027-01-05 08:00"},
        {"custom every 3 months on the 10th", "Europe/Berlin", "en_US", {8, 2, 3, bit(9)},
         "2026-01-10 08:00", "2026-04-10 08:00"},
        {"custom every 2 months on the 31st", "Europe/Berlin", "en_US", {8, 2, 2, bit(30)},
         "2026-03-31 08:00", "2026-05-31 08:00"},
        {"custom every 2 years in March", "Europe/Berlin", "en_US", {8, 3, 2, bit(2)},
         "2020-03-01 08:00", "2022-03-01 08:00"},
        {"custom yearly later in the same year", "Europe/Berlin", "en_US",
         {8, 3, 4, bit(5) | bit(8)}, "2026-03-15 08:00", "2026-06-15 08:00"},
        {"custom yearly onto a day February lacks", "Europe/Berlin", "en_US",
         {8, 3, 1, bit(1)}, "2026-01-31 08:00", "2026-03-03 08:00"},

        // Rules without occurrences end at once and leave the task alone.
        {"custom weekly, mask 0", "Europe/Berlin", "en_US", {8, 1, 1, 0}, "2026-03-02 08:00",
         nullptr},
        {"custom weekly, only bits past Saturday", "Europe/Berlin", "en_US",
         {8, 1, 1, bit(7) | bit(20)}, "2026-03-02 08:00", nullptr},
        {"custom monthly, only bits past the 31st", "Europe/Berlin", "en_US",
         {8, 2, 1, bit(31)}, "2026-03-02 08:00", nullptr},
        {"custom yearly, only bits past December", "Europe/Berlin", "en_US",
         {8, 3, 1, bit(12)}, "2026-03-02 08:00", nullptr},
        {"custom daily, interval 0", "Europe/Berlin", "en_US", {8, 0, 0}, "2026-03-02 08:00",
         nullptr},
        {"custom weekly, interval 0", "Europe/Berlin", "en_US", {8, 1, 0, bit(1)},
         "2026-03-02 08:00", nullptr},
        {"custom monthly, negative interval", "Europe/Berlin", "en_US", {8, 2, -1, bit(3)},
         "2026-03-02 08:00", nullptr},
        {"custom yearly, negative interval", "Europe/Berlin", "en_US", {8, 3, -5, bit(3)},
         "2026-03-02 08:00", nullptr},
        {"unknown frequency", "Europe/Berlin", "en_US", {8, 7, 1, bit(1)},
         "2026-03-02 08:00", nullptr},
        {"frequency that wraps to yearly in 16 bits", "Europe/Berlin", "en_US",
         {8, 65539, 1, bit(5)}, "2026-03-02 08:00", nullptr},
        {"custom daily, an interval past any year", "Europe/Berlin", "en_US",
         {8, 0, int64_t(1) << 40}, "2026-03-02 08:00", nullptr},
        {"custom monthly, an interval past any year", "Europe/Berlin", "en_US",
         {8, 2, int64_t(1) << 62, bit(3)}, "2026-03-02 08:00", nullptr},
    };
    for (const Case& c : cases) {
        // Has to come before local(), which reads the due text in the current zone, and has to
        // last through the pass and the comparison, which use the same zone.
        ZoneAndLocale zone(c.zone, c.locale);
        const QDateTime due = local(c.due);
        ASSERT_TRUE(due.isValid()) << c.what;
        // The master id is nonzero so that the check below can tell a task that kept its id from
        // one that was reset to 0.
        const auto task = addCompleted(c.rule, due, 4711);
        const bool rolled = BVObjectManager::updateRepeatingTasks();
        const auto stored = BVObjectManager::taskWithId(task->oid());
        if (!c.next) {
            // A pass that rolled nothing answers false, and a rule without a next date must not
            // produce a completed copy either.
            EXPECT_FALSE(rolled) << c.what;
            EXPECT_EQ(stored->status(), BVTask::StatusCompleted) << c.what;
            EXPECT_EQ(stored->due(), due) << c.what;
            EXPECT_EQ(copies(), 0) << c.what;
        } else {
            EXPECT_TRUE(rolled) << c.what;
            // The original row carries the series on: it is opened again with the next date, while
            // the finished occurrence lives on in the copy.
            EXPECT_EQ(stored->status(), BVTask::StatusActionable) << c.what;
            // Compared as clock time, since the distance between two dates is not constant. In
            // Berlin 08:00 on 28 March 2026 is 07:00 UTC, but on 29 March it is 06:00 UTC.
            EXPECT_EQ(wallText(stored->due()), QString::fromLatin1(c.next)) << c.what;
            EXPECT_EQ(stored->repeat(), c.rule.repeat) << c.what;
            EXPECT_EQ(stored->masterId(), 4711) << c.what;
            EXPECT_EQ(copies(), 1) << c.what;
        }
        // copies() counts over the whole table, so rows left from one case would spoil the count
        // of the next.
        db.exec(QStringLiteral("DELETE FROM bv_task"));
    }
}

// Follows one daily task through a pass and compares the added row with the original field by
// field.
TEST_F(RepeatingTasksTest, TheCopyIsTheCompletedRecordOfTheOccurrence)
{
    const QDateTime due = local("2026-03-02 08:00");
    const auto task = addCompleted({1}, due, 4711);
    // Set after the task was added, hence the second save. Without it the flag would be missing
    // from the row that the pass copies.
    task->setFlagged(true);
    ASSERT_TRUE(BVObjectManager::saveTask(*task));

    // Starts after the saves, so that the first captured line is the one the pass begins with.
    LogCapture log;
    EXPECT_TRUE(BVObjectManager::updateRepeatingTasks());
    EXPECT_EQ(log.lines().first(), QStringLiteral("INFO: Updating repeating tasks..."));
    EXPECT_EQ(log.lines().last(), QStringLiteral("INFO: All repeating tasks updated."));
    // The task is now actionable and the copy has repeat 0, so neither row qualifies for a second
    // pass.
    EXPECT_TRUE(BVObjectManager::updateRepeatingTasks() == false) << "nothing left to roll";

    auto statement = db.broker->createStatement();
    // The copy's oid is not known to the test, but it is the only row with repeat 0, as the
    // original keeps code 1.
    ASSERT_TRUE(statement->prepareAndExecute(
        QStringLiteral("SELECT bv_oid FROM bv_task WHERE bv_repeat = 0")));
    ASSERT_TRUE(statement->nextResult());
    const auto copy = BVObjectManager::taskWithId(statement->readInteger());
    ASSERT_TRUE(copy);
    // A row of its own, not the original under another status.
    EXPECT_NE(copy->oid(), task->oid());
    EXPECT_EQ(copy->status(), BVTask::StatusCompleted);
    // The copy keeps 2 March, the day of the finished occurrence, although the original has moved
    // on to 3 March.
    EXPECT_EQ(copy->due(), due);
    EXPECT_EQ(copy->masterId(), 0) << "synchronisation sends it as a new record";
    EXPECT_EQ(copy->name(), task->name());
    EXPECT_EQ(copy->notes(), task->notes());
    EXPECT_TRUE(copy->flagged());
    EXPECT_EQ(copy->projectRef(), task->projectRef());
    EXPECT_EQ(copy->categoryRef(), task->categoryRef());
}

// The reminder takes the day of the new due date and keeps its own clock time, so a task due at
// 08:00 with a reminder at 14:30 keeps both times. The monthly code, which drops the minutes of a
// due time, leaves those of the reminder alone.
TEST_F(RepeatingTasksTest, TheReminderMovesToTheNextDueDayAtItsTime)
{
    // The mask bit(4) in the last case stands for Thursday, the first of which after Monday 2
    // March is the 5th.
    struct Case {
        Rule rule;
        const char* reminder;
    };
    // Due Monday 2 March 2026, reminder at 14:30 that day.
    const Case cases[] = {
        {{1}, "2026-03-03 14:30"},
        {{4}, "2026-04-02 14:30"},
        {{8, 1, 1, bit(4)}, "2026-03-05 14:30"},
    };
    for (const Case& c : cases) {
        auto task = addCompleted(c.rule, local("2026-03-02 08:00"));
        // addCompleted() has no reminder parameter, so it is added here and saved before the pass
        // reads the row.
        task->setReminder(local("2026-03-02 14:30"));
        ASSERT_TRUE(BVObjectManager::saveTask(*task));
        ASSERT_TRUE(BVObjectManager::updateRepeatingTasks()) << c.reminder;
        EXPECT_EQ(wallText(BVObjectManager::taskWithId(task->oid())->reminder()),
                  QString::fromLatin1(c.reminder))
            << "a reminder left on the old day would never ring again";
        // The column holds seconds since the epoch, so the old wall time is converted before it
        // goes into the query. Only the copy has repeat 0.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM bv_task WHERE bv_repeat = 0 "
                                           "AND bv_reminder = %1")
                                .arg(local("2026-03-02 14:30").toSecsSinceEpoch())),
                  1)
            << "the record keeps the reminder of its day";
        // The count of rows with the old reminder expects exactly 1, so each case needs an empty
        // table.
        db.exec(QStringLiteral("DELETE FROM bv_task"));
    }
}

// The first pass moves the task from 2 to 3 March, the second from 3 to 4 March. Each leaves a
// record of the day that was finished.
TEST_F(RepeatingTasksTest, ADailyTaskCompletedTwiceLeavesTwoRecords)
{
    const auto task = addCompleted({1}, local("2026-03-02 08:00"));
    ASSERT_TRUE(BVObjectManager::updateRepeatingTasks());
    // Loaded again so that the status is changed on the task with its rolled date, 3 March, and
    // the save carries that date along.
    auto stored = BVObjectManager::taskWithId(task->oid());
    stored->setStatus(BVTask::StatusCompleted);
    ASSERT_TRUE(BVObjectManager::saveTask(*stored));
    ASSERT_TRUE(BVObjectManager::updateRepeatingTasks());

    stored = BVObjectManager::taskWithId(task->oid());
    EXPECT_EQ(stored->status(), BVTask::StatusActionable);
    EXPECT_EQ(wallText(stored->due()), QStringLiteral("2026-03-04 08:00"));
    EXPECT_EQ(copies(), 2);
    // There is still a single repeating row: a roll-over reuses it and does not start a second
    // series.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM bv_task WHERE bv_repeat = 1")), 1);
}

// Both conditions are tried separately: repeating tasks with a status other than completed, and a
// completed task that does not repeat.
TEST_F(RepeatingTasksTest, OnlyCompletedRepeatingTasksRoll)
{
    const QDateTime due = local("2026-03-02 08:00");
    // The values surround the completed status 4 and include numbers below and above the usual
    // range, so a comparison such as "at least 4" would be noticed.
    for (int64_t status : {-1, 0, 1, 2, 3, 5, 6, 9}) {
        auto task = addCompleted({1}, due);
        task->setStatus(status);
        ASSERT_TRUE(BVObjectManager::saveTask(*task));
    }
    // This is also the shape of a completed copy, which therefore does not roll in later passes.
    addCompleted({0}, due);
    EXPECT_FALSE(BVObjectManager::updateRepeatingTasks());
    // Eight tasks from the loop and one without repetition make 9, so no copy was added.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM bv_task")), 9);
}

// Without a due date the day of the status change is the starting point. Its clock time is not
// used: completed at 17:40, the task is next due at 08:00.
TEST_F(RepeatingTasksTest, AnUndatedTaskRollsFromTheDayItWasCompleted)
{
    struct Case {
        Rule rule;
        const char* next;
    };
    // Completed on Thursday 5 March 2026 at 17:40.
    const Case cases[] = {
        {{1}, "2026-03-06 08:00"},
        {{4}, "2026-04-05 08:00"},
        {{8, 1, 1, bit(1)}, "2026-03-09 08:00"},
        {{8, 2, 1, bit(0)}, "2026-04-01 08:00"},
    };
    for (const Case& c : cases) {
        auto task = addCompleted(c.rule, QDateTime());
        // Fixes the day of completion, so that the expected dates do not depend on the day the
        // test runs.
        task->setStatusChanged(local("2026-03-05 17:40"));
        ASSERT_TRUE(BVObjectManager::saveTask(*task));
        ASSERT_TRUE(BVObjectManager::updateRepeatingTasks()) << c.next;
        EXPECT_EQ(wallText(BVObjectManager::taskWithId(task->oid())->due()),
                  QString::fromLatin1(c.next));
        // The copy must not receive the completion day as a made-up due date. NULL and 0 both
        // count as no date here.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM bv_task WHERE bv_repeat = 0 "
                                           "AND (bv_due IS NULL OR bv_due = 0)")),
                  1)
            << "the record keeps no due date";
        db.exec(QStringLiteral("DELETE FROM bv_task"));
    }
}

// Triggers make one of the two writes fail at a time, and after each failure the database must
// look as it did before the pass.
TEST_F(RepeatingTasksTest, BothWritesOfARollOverSucceedOrNeither)
{
    const QDateTime due = local("2026-03-02 08:00");
    const auto task = addCompleted({1}, due);

    // The copy cannot be stored: the task stays completed with its date, and no copy is left.
    ASSERT_TRUE(db.exec(QStringLiteral(
        "CREATE TRIGGER refuse_copy BEFORE INSERT ON bv_task WHEN NEW.bv_repeat = 0 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // Run twice, because a failed pass must leave nothing behind that lets the next one succeed
    // halfway or add a copy.
    EXPECT_FALSE(BVObjectManager::updateRepeatingTasks());
    EXPECT_FALSE(BVObjectManager::updateRepeatingTasks());
    auto stored = BVObjectManager::taskWithId(task->oid());
    EXPECT_EQ(stored->status(), BVTask::StatusCompleted);
    EXPECT_EQ(stored->due(), due);
    EXPECT_EQ(copies(), 0);
    // The trigger has to go before the next part, or the copy would still be refused and the
    // failing update would not be what is tested.
    ASSERT_TRUE(db.exec(QStringLiteral("DROP TRIGGER refuse_copy")));

    // The task cannot be saved: no copy is added either.
    ASSERT_TRUE(db.exec(QStringLiteral(
        "CREATE TRIGGER refuse_save BEFORE UPDATE ON bv_task "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // Here inserting the copy is allowed and only the update is refused. A copy that stayed would
    // be added again with every later pass, as the task is still completed.
    EXPECT_FALSE(BVObjectManager::updateRepeatingTasks());
    EXPECT_EQ(copies(), 0);
    EXPECT_EQ(BVObjectManager::taskWithId(task->oid())->status(), BVTask::StatusCompleted);
    ASSERT_TRUE(db.exec(QStringLiteral("DROP TRIGGER refuse_save")));

    // Once the writes work, one pass rolls the task exactly once.
    EXPECT_TRUE(BVObjectManager::updateRepeatingTasks());
    // The earlier failures have not piled up work: the second pass finds nothing left to roll.
    EXPECT_FALSE(BVObjectManager::updateRepeatingTasks());
    stored = BVObjectManager::taskWithId(task->oid());
    EXPECT_EQ(stored->status(), BVTask::StatusActionable);
    EXPECT_EQ(wallText(stored->due()), QStringLiteral("2026-03-03 08:00"));
    EXPECT_EQ(copies(), 1);
}

// A mask that selects no weekday has no next date, so the task stays and the log names the cause
// with the rule's values.
TEST_F(RepeatingTasksTest, AWeeklyMaskWithoutWeekdaysIsReported)
{
    // bit(9) is 512, the number the log shows. Weekdays end with Saturday at bit 6, so none is
    // selected.
    addCompleted({8, 1, 1, bit(9)}, local("2026-03-02 08:00"));
    LogCapture log;
    EXPECT_FALSE(BVObjectManager::updateRepeatingTasks());
    EXPECT_TRUE(log.contains(QStringLiteral(
        "ERROR: Wrong occurence bit mask for custom weekly repeating task")));
    // The log gives the due date in UTC, so 08:00 local time appears as 07:00.
    EXPECT_TRUE(log.contains(QStringLiteral(
        "   ==> CUSTOM weekly for due 2026-03-02 07:00:00 +0000 occurences 512")));
}

// Asks SQLite how it would run the search instead of running it, so the use of the index is
// checked without filling the table.
TEST_F(RepeatingTasksTest, TheSearchForTasksToRollReadsOnlyThoseTasks)
{
    auto statement = db.broker->createStatement();
    ASSERT_TRUE(statement->prepareAndExecute(QStringLiteral(
        "EXPLAIN QUERY PLAN SELECT bv_oid FROM bv_task WHERE bv_status = 4 AND bv_repeat > 0")));
    ASSERT_TRUE(statement->nextResult());
    // Column 3 of EXPLAIN QUERY PLAN holds the readable detail. The text belongs to the statement,
    // and fromUtf8() copies it while the statement still stands on that row.
    const QString plan = QString::fromUtf8(
        reinterpret_cast<const char*>(sqlite3_column_text(statement->statement(), 3)));
    // A covering index answers the query without reading the table, and both conditions narrow the
    // range within it. The wording is SQLite's own, so the plan is printed when it does not match.
    EXPECT_TRUE(plan.contains(QStringLiteral(
        "COVERING INDEX bv_task_only_repeating_idx (bv_status=? AND bv_repeat>?)")))
        << qPrintable(plan);
}
