// What a screen reader says for a task row and a sidebar tool: a table of task fields (due day,
// priority, flag, status) and of counts.
#include "PinnedNow.h"

#include "model/BVTask.h"
#include "overview/BVAccessibleText.h"
#include "values/EXCalendar.h"

#include <gtest/gtest.h>

// Compares the spoken text from BVAccessibleText with literal English phrases. The first test
// fills one BVTask per table row and passes it with the current calendar to taskRow while the
// clock stands at 23:30 on December 13, 2026; the second gives toolRow a name and a count.
TEST(AccessibleText, ATaskRowReadsAsAPersonWouldSayIt)
{
    // Evening in Berlin: the due days count in the local calendar, not in UTC.
    const PinnedNow now(QDateTime(QDate(2026, 12, 13), QTime(23, 30)));
    const EXCalendar calendar = EXCalendar::currentCalendar();
    struct Case {
        const char* name;
        QDateTime due;
        int64_t priority;
        bool flagged;
        int64_t status;
        const char* said;
    };
    // Only 45 minutes after the pinned time but past midnight, so it must read "due tomorrow":
    // calendar days count, not elapsed hours.
    const QDateTime tomorrowMorning(QDate(2026, 12, 14), QTime(0, 15));
    // Priority 0 reads as critical and 4 as trivial. A task without a due date loses that part of
    // the phrase, and a due day ten days off is spelled out as a full date.
    const Case cases[] = {
        {"Buy milk", tomorrowMorning, 1, true, BVTask::StatusActionable,
         "Buy milk, due tomorrow, high priority, flagged, not done"},
        {"Call Ann", QDateTime(QDate(2026, 12, 13), QTime(8, 0)), 2, false,
         BVTask::StatusCompleted, "Call Ann, due today, medium priority, done"},
        {"File taxes", QDateTime(QDate(2026, 12, 12), QTime(12, 0)), 0, false,
         BVTask::StatusInProgress, "File taxes, due yesterday, critical priority, not done"},
        {"Plan trip", QDateTime(QDate(2026, 12, 23), QTime(12, 0)), 4, false,
         BVTask::StatusCancelled, "Plan trip, due December 23, 2026, trivial priority, cancelled"},
        {"Read", QDateTime(), 3, false, BVTask::StatusInbox, "Read, low priority, not done"},
        {"", QDateTime(), 2, false, BVTask::StatusInbox, "Untitled task, medium priority, not done"},
    };
    for (const Case& c : cases) {
        BVTask task;
        task.setName(QString::fromUtf8(c.name));
        task.setDue(c.due);
        task.setPriority(c.priority);
        task.setFlagged(c.flagged);
        task.setStatus(c.status);
        EXPECT_EQ(BVAccessibleText::taskRow(task, calendar), QString::fromUtf8(c.said));
    }
}

// A count of zero is left out instead of being read as "0 tasks", and 1 takes the singular.
TEST(AccessibleText, AToolReadsWithItsCount)
{
    EXPECT_EQ(BVAccessibleText::toolRow(QStringLiteral("Inbox"), 3), QStringLiteral("Inbox, 3 tasks"));
    EXPECT_EQ(BVAccessibleText::toolRow(QStringLiteral("Today"), 1), QStringLiteral("Today, 1 task"));
    EXPECT_EQ(BVAccessibleText::toolRow(QStringLiteral("Someday"), 0), QStringLiteral("Someday"));
}
