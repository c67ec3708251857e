// The object manager's operations have exactly the effects they claim: on the stored rows, on
// the caches, on the lists of the date windows, and on nothing else.
#include "model/BVPreferences.h"
#include "values/EXCalendar.h"

#include "ObjectManagerFixture.h"

#include <QTimeZone>

#include <functional>
#include <vector>

namespace {

std::vector<int64_t> idsOf(const BVTaskList& list)
{
    return list.taskIds();
}

} // namespace

TEST_F(ObjectManagerTest, TheMainSequenceGroupTakesCancelledTasksAlong)
{
    // Statuses 2 to 5 share one ordering per project; any other status is a group of its own.
    auto project = addProject("Move");
    auto open = addTask("pack", 2, project->oid());
    auto cancelled = addTask("rent a van", 5, project->oid());
    auto someday = addTask("sell the piano", 1, project->oid());
    auto done = addTask("find a flat", 4, project->oid());
    // Writes the sequence straight into the row, so the numbers below do not depend on what
    // addTask() assigned. The task objects keep their old values, and the checks therefore read
    // the rows.
    const auto place = [&](const std::shared_ptr<BVTask>& task, int64_t sequence) {
        ASSERT_TRUE(db.exec(QStringLiteral("UPDATE bv_task SET bv_sequence = %1 WHERE bv_oid = %2")
                                .arg(sequence)
                                .arg(task->oid())));
    };
    const auto sequenceOfRow = [&](const std::shared_ptr<BVTask>& task) {
        return db.scalar("SELECT bv_sequence FROM bv_task WHERE bv_oid = "
                         + QString::number(task->oid()));
    };
    place(open, 1);
    place(cancelled, 2);
    place(someday, 2);
    place(done, 3);
    // Statuses 2 and 5 name the same group, whose highest number is the 3 of the completed task.
    // Status 1 sees only its own group, with the 2 of the someday task.
    EXPECT_EQ(BVTask::maxSequenceWithProject(*db.broker, project->oid(), 2), 3);
    EXPECT_EQ(BVTask::maxSequenceWithProject(*db.broker, project->oid(), 5), 3);
    EXPECT_EQ(BVTask::maxSequenceWithProject(*db.broker, project->oid(), 1), 2);

    // Opens a gap of one at position 2 in the group that status 5 belongs to. Rows of the group
    // from 2 on move up by one, so 2 becomes 3 and 3 becomes 4, while the 1 before the gap stays.
    ASSERT_TRUE(BVTask::insertGap(*db.broker, 1, project->oid(), 5, 2));
    EXPECT_EQ(sequenceOfRow(open), 1);
    EXPECT_EQ(sequenceOfRow(cancelled), 3) << "the cancelled task is in the gap's group";
    EXPECT_EQ(sequenceOfRow(someday), 2) << "another group";
    EXPECT_EQ(sequenceOfRow(done), 4);

    // The cancelled task leaves the group for the trash: gaps and the maximum go without it.
    ASSERT_TRUE(db.exec("UPDATE bv_task SET bv_status = 6, bv_sequence = 9 WHERE bv_oid = "
                        + QString::number(cancelled->oid())));
    // The 9 now stored on the trashed row must not count here; the completed task's 4 is the
    // highest that remains in the group.
    EXPECT_EQ(BVTask::maxSequenceWithProject(*db.broker, project->oid(), 2), 4);
    EXPECT_EQ(BVTask::maxSequenceWithProject(*db.broker, project->oid(), 6), 9);
    // A gap of two from position 1 moves the whole group: 1 becomes 3 and 4 becomes 6. Status 3
    // selects the same group as 2 and 5 do.
    ASSERT_TRUE(BVTask::insertGap(*db.broker, 2, project->oid(), 3, 1));
    EXPECT_EQ(sequenceOfRow(open), 3);
    EXPECT_EQ(sequenceOfRow(done), 6);
    EXPECT_EQ(sequenceOfRow(cancelled), 9);
    EXPECT_EQ(sequenceOfRow(someday), 2);
}

TEST_F(ObjectManagerTest, ClearingACacheDropsWhatItHolds)
{
    auto project = addProject("Garden");
    addTask("water", 2, project->oid());
    addTask("weed", 2, project->oid());
    // Shared by both insert lambdas, so each raw row gets a name and a sequence of its own: the
    // first is "Raw 1" with sequence 101.
    int added = 0;
    const auto insertProject = [&] {
        const int number = ++added;
        return db.exec(QStringLiteral("INSERT INTO bv_project (bv_name, bv_type, bv_status, "
                                      "bv_sequence, bv_category_ref, bv_priority) "
                                      "VALUES ('Raw %1', 1, 1, %2, %3, 2)")
                           .arg(number)
                           .arg(100 + number)
                           .arg(toDosId));
    };
    const auto insertCategory = [&] {
        const int number = ++added;
        return db.exec(QStringLiteral("INSERT INTO bv_category (bv_name, bv_type, bv_sequence, "
                                      "bv_indicator) VALUES ('Raw %1', 2, %2, 3)")
                           .arg(number)
                           .arg(100 + number));
    };
    // Returns the write step for a case. The status is captured by value because the parameter is
    // gone by the time the step runs. The statement has no WHERE clause, so all tasks move to the
    // given status together.
    const auto setStatus = [&](int status) {
        return [&, status] {
            return db.exec(QStringLiteral("UPDATE bv_task SET bv_status = %1").arg(status));
        };
    };
    // Turns the presence of a next task into 1 or 0, so that this case can be compared as a number
    // like the counts.
    const auto projectNextTasks = [&] {
        const BVProjectList& list = BVObjectManager::projectsAndNextTasks();
        return list.nextTaskAtIndex(list.indexForProjectId(project->oid())) ? 1 : 0;
    };
    struct Case {
        const char* name;
        std::function<int64_t()> read;
        std::function<bool()> write; // behind the object manager's back
        void (*clear)();
    };
    // The order matters, since each case works on the rows left by the one before. The next-task
    // case, for example, starts with all tasks in the trash, reads 0, and gets 1 once they are set
    // to status 2.
    const Case cases[] = {
        {"inbox count", BVObjectManager::inboxItemCount, setStatus(0),
         BVObjectManager::clearTaskCaches},
        {"scratchboard count", BVObjectManager::scratchItemCount, setStatus(-1),
         BVObjectManager::clearTaskCaches},
        {"someday count", BVObjectManager::somedayItemCount, setStatus(1),
         BVObjectManager::clearTaskCaches},
        {"trash count", BVObjectManager::trashItemCount, setStatus(6),
         BVObjectManager::clearTaskCaches},
        {"next tasks of the projects", projectNextTasks, setStatus(2),
         BVObjectManager::clearTaskCaches},
        {"project list", [] { return BVObjectManager::projectsAndNextTasks().count(); },
         insertProject, BVObjectManager::clearProjectCaches},
        {"project choices", [] { return BVObjectManager::projectChoiceSet()->itemCount(); },
         insertProject, BVObjectManager::clearProjectCaches},
        {"category list", [] { return BVObjectManager::categoriesAndNextTasks().count(); },
         insertCategory, BVObjectManager::clearCategoryCaches},
        {"category choices", [] { return BVObjectManager::categoryChoiceSet()->itemCount(); },
         insertCategory, BVObjectManager::clearCategoryCaches},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This read fills the cache. The write then changes the rows directly, so an equal second
        // read can only come from the cache, and a different one after the clear only from the
        // database.
        const int64_t before = c.read();
        ASSERT_TRUE(c.write());
        EXPECT_EQ(c.read(), before) << "cached";
        c.clear();
        EXPECT_NE(c.read(), before) << "read again after the clear";
    }
}

TEST_F(ObjectManagerTest, ArchivingOneProjectsOpenTasksLeavesOtherProjectsAlone)
{
    auto archived = addProject("Archived");
    auto other = addProject("Other");
    auto open = addTask("open", 2, archived->oid());
    auto busy = addTask("busy", 3, archived->oid());
    auto someday = addTask("someday", 1, archived->oid());
    auto otherOpen = addTask("other open", 2, other->oid());
    auto otherBusy = addTask("other busy", 3, other->oid());
    // A task given no project, with an open status: an update that selected by status alone would
    // change it.
    auto loose = addTask("loose", 2);
    // Reads the row, because the task objects made above still hold the status they were created
    // with.
    const auto storedStatus = [&](const std::shared_ptr<BVTask>& task) {
        return db.scalar("SELECT bv_status FROM bv_task WHERE bv_oid = "
                         + QString::number(task->oid()));
    };
    // The status passed is one of a project, but the tasks must end up with the task status for
    // cancelled. Only statuses 2 and 3 count as open here.
    ASSERT_TRUE(BVObjectManager::archiveOpenTasksOfProject(*archived, BVProject::StatusCancelled));
    EXPECT_EQ(storedStatus(open), BVTask::StatusCancelled);
    EXPECT_EQ(storedStatus(busy), BVTask::StatusCancelled);
    EXPECT_EQ(storedStatus(someday), BVTask::StatusSomeday) << "not open";
    EXPECT_EQ(storedStatus(otherOpen), BVTask::StatusActionable);
    EXPECT_EQ(storedStatus(otherBusy), BVTask::StatusInProgress);
    EXPECT_EQ(storedStatus(loose), BVTask::StatusActionable);
}

TEST_F(ObjectManagerTest, DateWindowsEndAtTheRealDayBoundariesOnADaylightSavingDay)
{
    // 29 March 2026 has 23 hours in Berlin: a day taken as 24 hours would end at 00:59:59 on
    // the 30th.
    const QTimeZone berlin("Europe/Berlin");
    const auto at = [&](int month, int day, int hour, int minute, int second) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), berlin);
    };
    // Noon on the day the clocks go forward. The fixed time applies beyond this test until it is
    // cleared, which the last line does.
    EXCalendar::setNowForTesting(at(3, 29, 12, 0, 0));
    // The three days are counted from tomorrow: 30 March, 31 March and 1 April. The tasks below
    // sit on the last second before and the first second of the boundaries.
    BVPreferences::setShowDue(1); // three days
    const auto yesterdayLate = addTask("yesterday late", 2, 0, at(3, 28, 23, 59, 59));
    const auto todayFirst = addTask("today first", 2, 0, at(3, 29, 0, 0, 0));
    const auto todayLast = addTask("today last", 3, 0, at(3, 29, 23, 59, 59));
    const auto tomorrowFirst = addTask("tomorrow first", 2, 0, at(3, 30, 0, 0, 0));
    // Lies in the hour that a day of 24 hours would wrongly add to today, so it must appear under
    // tomorrow and not in today's list.
    const auto tomorrowEarly = addTask("tomorrow early", 2, 0, at(3, 30, 0, 30, 0));
    const auto tomorrowLast = addTask("tomorrow last", 2, 0, at(3, 30, 23, 59, 59));
    const auto dayAfter = addTask("day after", 2, 0, at(3, 31, 0, 0, 0));
    const auto windowLast = addTask("window last", 2, 0, at(4, 1, 23, 59, 59));
    const auto pastWindow = addTask("past window", 2, 0, at(4, 2, 0, 0, 0));
    // The ids are compared as sequences, so the lists must also come in order of due date, not
    // just hold the right tasks.
    const auto ids = [](std::initializer_list<std::shared_ptr<BVTask>> tasks) {
        std::vector<int64_t> result;
        for (const auto& task : tasks)
            result.push_back(task->oid());
        return result;
    };
    // Today's list also takes in what is overdue, hence the task of yesterday. The overdue count
    // below leaves out today's first task, although its time has passed by noon.
    EXPECT_EQ(idsOf(BVObjectManager::myDueTodayTasks()),
              ids({yesterdayLate, todayFirst, todayLast}));
    EXPECT_EQ(BVObjectManager::overdueCount(), 1);
    EXPECT_EQ(idsOf(BVObjectManager::myDueTomorrowTasks()),
              ids({tomorrowFirst, tomorrowEarly, tomorrowLast}));
    // Starts with tomorrow, so nothing of today is in it, and ends with the last second of 1
    // April; the task one second later is left out.
    EXPECT_EQ(idsOf(BVObjectManager::myDue5DaysTasks()),
              ids({tomorrowFirst, tomorrowEarly, tomorrowLast, dayAfter, windowLast}));
    // Both ends of a window are included: the window after tomorrow starts at the last second
    // of tomorrow.
    EXPECT_EQ(idsOf(BVObjectManager::myDueTasksAfterTomorrow()),
              ids({tomorrowLast, dayAfter, windowLast, pastWindow}));
    // And the window from today at the last second of yesterday.
    EXPECT_EQ(idsOf(BVObjectManager::myDueTasksFromToday()),
              ids({yesterdayLate, todayFirst, todayLast, tomorrowFirst, tomorrowEarly,
                   tomorrowLast, dayAfter, windowLast, pastWindow}));
    // A null time ends the fixed clock. The checks above do not stop the test when they fail, so
    // this line is still reached.
    EXCalendar::setNowForTesting(QDateTime());
}

TEST_F(ObjectManagerTest, UnarchivingAndSavingACategoryWriteWhatTheyClaim)
{
    // The archived project is made between two others, so a return to its old place would leave it
    // before the last one and fail the sequence check.
    auto first = addProject("First");
    auto archived = addProject("Archived");
    auto last = addProject("Last");
    archived->setStatus(BVProject::StatusCompleted);
    ASSERT_TRUE(BVObjectManager::saveProject(*archived));
    ASSERT_TRUE(BVObjectManager::unarchiveProject(*archived));
    // The common end of two queries that read the row itself, so the results do not rest on the
    // project object or the caches.
    const QString row = " FROM bv_project WHERE bv_oid = " + QString::number(archived->oid());
    EXPECT_EQ(db.scalar("SELECT bv_status" + row), BVProject::StatusActive);
    EXPECT_GT(db.scalar("SELECT bv_sequence" + row),
              db.scalar("SELECT bv_sequence FROM bv_project WHERE bv_oid = "
                        + QString::number(last->oid())))
        << "back at the end of the projects";
    (void)first;

    auto category = BVObjectManager::newCategory();
    category->setName("Errands");
    ASSERT_TRUE(BVObjectManager::addCategory(*category));
    // Reads through the object manager before the change, so a cached "Errands" that survived the
    // save would show up in the last check.
    EXPECT_EQ(BVObjectManager::categoryWithId(category->oid())->name(), "Errands");
    category->setName("Shopping");
    category->setIndicator(7);
    ASSERT_TRUE(BVObjectManager::saveCategory(*category));
    // Loads the category through the broker, which checks the stored row apart from what the
    // object manager returns. Both must show the new name.
    auto stored = BVCategory::loadCategory(*db.broker, category->oid());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name(), "Shopping");
    EXPECT_EQ(stored->indicator(), 7);
    EXPECT_EQ(BVObjectManager::categoryWithId(category->oid())->name(), "Shopping");
}
