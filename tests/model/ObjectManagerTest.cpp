/*
 * Exercises the static object manager, its task, project and category lists and its choice sets
 * against a real database, checking both the answers and which SQL statements ran to get them.
 * Tests change data through the manager, or behind it through the broker and plain SQL, in which
 * case they clear the affected caches themselves. Statement traces prove caching and bulk loading,
 * and interrupted statements prove that a partial reading is not acted on. The later tests hold
 * worker threads with start and read hooks built on promises, so that a change falls exactly
 * before, during or after a background reading. Those hooks refer to locals of the test and must
 * be emptied before these go.
 */
#include "model/BVTaskListDelegate.h"
#include "values/EXCalendar.h"
#include "values/EXChoiceList.h"
#include "values/EXDateFactory.h"
#include "values/EXLocalizable.h"

#include "EventLoop.h"
#include "LogCapture.h"
#include "ObjectManagerFixture.h"
#include "RowInterrupter.h"

#include <QThreadPool>

#include <atomic>
#include <future>
#include <map>
#include <set>
#include <thread>

namespace {

// Returns a copy, so the ids stay valid when the list passed in is a temporary returned by the
// manager.
std::vector<int64_t> idsOf(const BVTaskList& list)
{
    return list.taskIds();
}

} // namespace

// The helper passes project 0 and sets no category, so both references checked here were filled in
// by the manager while adding. The object passed in is updated too, not just the stored row, which
// is why the test can read them from it.
TEST_F(ObjectManagerTest, NewTasksGoToMiscellaneousAndToDos)
{
    EXPECT_EQ(BVObjectManager::projectMiscellaneousId(), miscellaneousId);
    EXPECT_EQ(BVObjectManager::categoryToDosId(), toDosId);
    EXPECT_EQ(BVObjectManager::categoryWaitingForId(), waitingForId);
    auto task = addTask("plain");
    EXPECT_EQ(task->projectRef(), miscellaneousId);
    EXPECT_EQ(task->project()->oid(), miscellaneousId);
    EXPECT_EQ(task->categoryRef(), toDosId);
    // Unlike the task above, this one has its project before it is ever added.
    auto fresh = BVObjectManager::newTask();
    EXPECT_EQ(fresh->projectRef(), miscellaneousId);
    EXPECT_EQ(BVObjectManager::newChecklist()->status(), 9);
}

TEST_F(ObjectManagerTest, CountsAreCachedUntilAWriteClearsThem)
{
    // Status 0 is the Inbox status here, and these tasks are neither trashed nor open, which is
    // why the last two counts stay at zero although two tasks exist.
    addTask("in the inbox", 0);
    SqlTrace trace(db.broker->session());
    EXPECT_EQ(BVObjectManager::inboxItemCount(), 1);
    EXPECT_EQ(BVObjectManager::inboxItemCount(), 1);
    // Two calls but one statement: the second answer came from the cache.
    EXPECT_EQ(trace.count("SELECT count(bv_oid) FROM bv_task WHERE bv_status = ?"), 1);
    // The test clears nothing itself. The write through the manager has to drop the cached 1, or
    // the next line would still see it instead of 2.
    addTask("another", 0);
    EXPECT_EQ(BVObjectManager::inboxItemCount(), 2);
    EXPECT_EQ(BVObjectManager::trashItemCount(), 0);
    EXPECT_EQ(BVObjectManager::countOpenTasks(), 0);
}

TEST_F(ObjectManagerTest, ClearingFromAnotherThreadHappensOnTheMainThread)
{
    addTask("a", 0);
    EXPECT_EQ(BVObjectManager::inboxItemCount(), 1);
    // Plain SQL goes past the manager, so the cached count of 1 is now stale: no task has status 0
    // any more. That makes it visible when the cache is really cleared.
    db.exec("UPDATE bv_task SET bv_status = 1");
    std::thread other([] { BVObjectManager::clearTaskCaches(); });
    // Joining waits for the thread but runs no events, so the clearing it posted is still pending
    // on the next line.
    other.join();
    EXPECT_EQ(BVObjectManager::inboxItemCount(), 1) << "not yet: posted to the main thread";
    // Running the event loop lets the posted clearing happen; the count is then taken afresh and
    // finds 0.
    EXPECT_TRUE(runEventLoopUntil([] { return BVObjectManager::inboxItemCount() == 0; }));
}

// At quit the database closes while reloads posted before it may still be queued: they must
// find nothing and store nothing rather than reach for a broker that is gone.
TEST_F(ObjectManagerTest, WorkQueuedPastTheDatabasesCloseFindsNothingAndStoresNothing)
{
    auto task = addTask("kept", 2, miscellaneousId, QDateTime::currentDateTime());
    addTask("in the inbox", 0);
    // Taking the broker away stands for the close. The database of the fixture itself stays open,
    // so the same broker can be put back further down.
    BVObjectManager::setUserBroker(nullptr);
    LogCapture log;
    EXPECT_FALSE(BVObjectManager::taskWithId(task->oid()));
    EXPECT_TRUE(idsOf(BVObjectManager::tasksWithStatus(2)).empty());
    EXPECT_TRUE(idsOf(BVObjectManager::myDueTodayTasks()).empty());
    EXPECT_TRUE(idsOf(BVObjectManager::allTasksMatching("kept", 0)).empty());
    // Zero or a negative number is accepted as the answer without a database. The Inbox does hold
    // one task, so a positive count would mean that a value was kept from before.
    EXPECT_LE(BVObjectManager::inboxItemCount(), 0);
    EXPECT_LE(BVObjectManager::dueTodayCount(), 0);
    EXPECT_EQ(BVObjectManager::projectsAndNextTasks().count(), 0);
    // Adding must report failure to its caller; the row count at the end of the test confirms that
    // nothing reached the table later either.
    auto late = std::make_shared<BVTask>();
    late->setName("too late");
    EXPECT_FALSE(BVObjectManager::addTask(*late));
    // With the broker back, the list holds the kept task again. The empty answers given in between
    // must therefore not have been cached.
    BVObjectManager::setUserBroker(db.broker);
    EXPECT_EQ(BVObjectManager::tasksWithStatus(2).taskIds(), std::vector<int64_t>{task->oid()});
    EXPECT_EQ(db.scalar("SELECT count(*) FROM bv_task WHERE bv_name = 'too late'"), 0);
}

TEST_F(ObjectManagerTest, TrashingTwiceDeletesForGood)
{
    auto task = addTask("doomed");
    ASSERT_TRUE(BVObjectManager::trashTask(*task));
    // The first call only changes the stored status to 6, the trash; the task can still be loaded.
    EXPECT_EQ(BVObjectManager::taskWithId(task->oid())->status(), 6);
    // The same call on a task that is already in the trash removes its row, so loading it gives
    // null.
    ASSERT_TRUE(BVObjectManager::trashTask(*task));
    EXPECT_EQ(BVObjectManager::taskWithId(task->oid()), nullptr);

    addTask("one", 4);
    addTask("two", 4);
    // Both tasks of status 4 move to the trash in one call. The count is 2 and not 3 because the
    // first task was already deleted for good.
    ASSERT_TRUE(BVObjectManager::trashAllTasksWithStatus(4));
    EXPECT_EQ(BVObjectManager::trashItemCount(), 2);
    ASSERT_TRUE(BVObjectManager::deleteAllTrashedTasks());
    EXPECT_EQ(BVObjectManager::countAllTasks(), 0);
}

TEST_F(ObjectManagerTest, MovesKeepEveryPositionConsistent)
{
    // Adding appends, so a, b and c take positions 1, 2 and 3 in the Miscellaneous project. The
    // three are declared in one statement, but each initializer is finished before the next
    // starts, which keeps that order.
    auto a = addTask("a"), b = addTask("b"), c = addTask("c");
    EXPECT_EQ(sequenceOf(a), 1);
    EXPECT_EQ(sequenceOf(c), 3);
    auto dated = addTask("dated", 2, 0, QDateTime::currentDateTimeUtc());
    // A task placed by hand loses its due date. It lands on 2, a stays at 1, and the tasks from
    // the target on shift by one: b goes from 2 to 3 and c from 3 to 4.
    ASSERT_TRUE(BVObjectManager::moveTaskToSequence(*dated, 2));
    EXPECT_FALSE(BVObjectManager::taskWithId(dated->oid())->due().isValid());
    EXPECT_EQ(sequenceOf(a), 1);
    EXPECT_EQ(sequenceOf(dated), 2);
    EXPECT_EQ(sequenceOf(b), 3);
    EXPECT_EQ(sequenceOf(c), 4);

    // A move to position 0 or below appends instead of opening a gap there.
    ASSERT_TRUE(BVObjectManager::moveTaskToSequence(*a, 0));
    // The highest position was 4, so the appended task gets 5. Place 1 stays free, and the others
    // are not renumbered to close it.
    EXPECT_EQ(sequenceOf(a), 5);
    EXPECT_EQ(sequenceOf(dated), 2);

    // Moving into another project's group shifts that group only.
    auto project = addProject("Elsewhere");
    auto x = addTask("x", 2, project->oid());
    // The new project is set on the object only and not saved first. The move stores it together
    // with the position, and the target 1 counts within the new project: x, alone there until now,
    // goes from 1 to 2, while c in the old project keeps 4.
    b->setProjectRef(project->oid());
    ASSERT_TRUE(BVObjectManager::moveTaskToSequence(*b, 1));
    EXPECT_EQ(sequenceOf(b), 1);
    EXPECT_EQ(sequenceOf(x), 2);
    EXPECT_EQ(sequenceOf(c), 4);
}

namespace {

// A task's place as stored: project, status, position and whether it has a due date.
struct Place {
    int64_t project = 0, status = 0, sequence = 0;
    bool dated = false;
};

// Reads the rows with a statement of its own instead of through the manager, so the comparison
// sees what is stored and no cached object. An undated task has 0 in its due column, so the SQL
// comparison yields the flag directly.
std::map<int64_t, Place> storedPlaces(TestDatabase& db)
{
    std::map<int64_t, Place> places;
    auto statement = db.broker->createStatement();
    EXPECT_TRUE(statement->prepareSQL(QStringLiteral(
        "SELECT bv_oid, bv_project_ref, bv_status, bv_sequence, bv_due != 0 FROM bv_task")));
    statement->executeForEachRow([&](EXStatement& s) {
        // Each read takes the next column, so the reads must follow the order of the SELECT. The
        // oid comes first and gets a statement of its own because it is the key for the rest.
        const int64_t oid = s.readInteger();
        Place& place = places[oid];
        place.project = s.readInteger();
        place.status = s.readInteger();
        place.sequence = s.readInteger();
        place.dated = s.readInteger() != 0;
    });
    return places;
}

// Lists order tasks by the project's position first and the task's own second, so comparing tasks
// of two projects needs these positions as well.
std::map<int64_t, int64_t> projectPositions(TestDatabase& db)
{
    std::map<int64_t, int64_t> positions;
    auto statement = db.broker->createStatement();
    EXPECT_TRUE(statement->prepareSQL(QStringLiteral("SELECT bv_oid, bv_sequence FROM bv_project")));
    statement->executeForEachRow([&](EXStatement& s) {
        // The oid is read in a separate statement on purpose. In a single assignment C++17
        // evaluates the right side first, and the two columns would change places.
        const int64_t oid = s.readInteger();
        positions[oid] = s.readInteger();
    });
    return positions;
}

} // namespace

// However many rows a move rewrites, every list orders the tasks as a gap opened at the target
// for every later task of the group would (positions compare alike for every two tasks that any
// list orders by position: those of one project, or of projects at one position), with dated
// tasks, completed ones, other groups and other projects about.
TEST_F(ObjectManagerTest, MovingATaskOrdersEveryListAsAGapAtTheTargetWould)
{
    // Each twist alters the starting rows or the mover before the move. Two of them change the
    // mover's project or status in memory only, so that the move itself has to store it; the
    // others write positions with SQL that adding tasks would not produce, such as two tasks or
    // two projects at one place.
    enum Twist { None, FromOtherProject, FromOtherGroup, SharedOldPlace, PlacedOtherGroup,
                 ProjectsAtOnePosition };
    const struct {
        const char* name;
        const char* mover; // "t1".."t6", "done", "dated", "q1", "someday"
        // The wanted position, which may lie past the last task (99). The stored position need not
        // equal it, since only the resulting order is compared.
        int64_t target;
        Twist twist;
        bool onlyPassedMove; // the tasks the move does not pass keep their positions
    } cases[] = {
        {"up", "t5", 2, None, true},
        {"down", "t2", 5, None, true},
        {"to the top", "t6", 1, None, true},
        {"to the end", "t1", 7, None, false},
        {"down to near the end", "t2", 6, None, false},
        {"past the end", "t2", 99, None, true},
        {"onto its own place", "t3", 3, None, true},
        {"one down", "t3", 4, None, true},
        {"a completed task up", "done", 2, None, true},
        {"a dated task into the order", "dated", 3, None, false},
        {"from another project", "q1", 2, FromOtherProject, false},
        {"from another status group", "someday", 3, FromOtherGroup, false},
        {"from a shared place", "t3", 1, SharedOldPlace, false},
        {"beside a placed task of another group", "t5", 2, PlacedOtherGroup, false},
        {"in a project sharing its position", "t5", 2, ProjectsAtOnePosition, false},
        {"down in a project sharing its position", "t1", 5, ProjectsAtOnePosition, false},
    };
    // Each case gets two projects of its own, named after the case, so the rows left by earlier
    // cases lie in other projects. They stay in the table and are compared as well, which shows
    // that a move leaves them alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = addProject(QStringLiteral("P %1").arg(c.name));
        auto q = addProject(QStringLiteral("Q %1").arg(c.name));
        std::map<QString, std::shared_ptr<BVTask>> tasks;
        for (const char* name : {"t1", "t2", "t3", "t4", "t5", "t6"})
            tasks[name] = addTask(name, 2, p->oid());
        tasks["done"] = addTask("done", 4, p->oid());
        tasks["dated"] = addTask("dated", 2, p->oid(), QDateTime::currentDateTimeUtc());
        tasks["someday"] = addTask("someday", 1, p->oid());
        for (const char* name : {"q1", "q2", "q3", "q4", "q5", "q6", "q7"})
            tasks[name] = addTask(name, 2, q->oid());
        // An ASSERT inside a lambda leaves only the lambda. A failed statement marks the test as
        // failed, but the case goes on from there.
        const auto exec = [&](const QString& sql) { ASSERT_TRUE(db.exec(sql)) << qPrintable(sql); };
        // Puts t4 on position 3 beside t3, the task about to move. The place t3 leaves is then
        // still taken, so moving only the tasks passed must not rely on positions being unique.
        if (c.twist == SharedOldPlace)
            exec(QStringLiteral("UPDATE bv_task SET bv_sequence = 3 WHERE bv_oid = %1")
                     .arg(tasks["t4"]->oid()));
        // Someday tasks stand in no order, unless a twist places one.
        exec(QStringLiteral("UPDATE bv_task SET bv_sequence = %1 WHERE bv_oid = %2")
                 .arg(c.twist == PlacedOtherGroup ? 6 : 0)
                 .arg(tasks["someday"]->oid()));
        // With both projects at one position, a list ordered by project position and then task
        // position mixes their tasks. Shifting tasks of p then also matters relative to those of
        // q, which the pair check below takes in.
        if (c.twist == ProjectsAtOnePosition)
            exec(QStringLiteral("UPDATE bv_project SET bv_sequence = (SELECT bv_sequence FROM "
                                "bv_project WHERE bv_oid = %1) WHERE bv_oid = %2")
                     .arg(p->oid())
                     .arg(q->oid()));
        // The SQL above went past the manager, so its caches are cleared before the mover is
        // loaded; otherwise it could carry a position that is no longer stored.
        BVObjectManager::clearTaskCaches();
        auto mover = BVObjectManager::taskWithId(tasks[c.mover]->oid());
        ASSERT_TRUE(mover);
        // Set on the loaded object only. The snapshot taken next still shows the old project or
        // status, while the expectation is built from the new one.
        if (c.twist == FromOtherProject)
            mover->setProjectRef(p->oid());
        if (c.twist == FromOtherGroup)
            mover->setStatus(2);

        // What the gap would give.
        const std::map<int64_t, Place> before = storedPlaces(db);
        std::map<int64_t, Place> expected = before;
        // Statuses 2 to 5 share one order, and any other status forms a group by itself. For a
        // mover with status 2, the completed task (4) is in the group and shifts along, but the
        // someday task (1) is not.
        const auto inGroup = [&](int64_t status) {
            return mover->status() >= 2 && mover->status() <= 5 ? status >= 2 && status <= 5
                                                                 : status == mover->status();
        };
        // Builds the simple model: every other task of the group at or past the target goes one
        // further. Moving t5 to 2 turns t2, t3 and t4 from 2, 3, 4 into 3, 4, 5 and t6 from 6 into
        // 7, and t5 then takes 2. The mover itself is left out here and set on the next statement.
        for (auto& [oid, place] : expected)
            if (oid != mover->oid() && place.project == mover->projectRef()
                && inGroup(place.status) && place.sequence >= c.target)
                ++place.sequence;
        // The mover is expected exactly on the target and undated, whatever due date it had.
        expected[mover->oid()] = {mover->projectRef(), mover->status(), c.target, false};

        ASSERT_TRUE(BVObjectManager::moveTaskToSequence(*mover, c.target));
        const std::map<int64_t, Place> moved = storedPlaces(db);
        const std::map<int64_t, int64_t> positions = projectPositions(db);
        // With a row lost or added, the lookups by oid below could throw, so the sizes are settled
        // first.
        ASSERT_EQ(moved.size(), expected.size());
        // The object passed to the move must end up with the position that was stored, which need
        // not be the requested target.
        EXPECT_EQ(moved.at(mover->oid()).sequence, mover->sequence());
        // Tasks outside the stretch between the old and the new place must keep their exact
        // numbers. For t5 moved to 2 that stretch is 2 to 5, so t6 has to stay at 6, although the
        // model above puts it at 7; the order is the same either way.
        if (c.onlyPassedMove) {
            const int64_t low = std::min(before.at(mover->oid()).sequence, c.target);
            const int64_t high = std::max(before.at(mover->oid()).sequence, c.target);
            for (const auto& [oid, place] : before) {
                if (oid != mover->oid() && (place.sequence < low || place.sequence > high)) {
                    EXPECT_EQ(moved.at(oid).sequence, place.sequence) << "task " << oid;
                }
            }
        }
        // Reduces a difference to -1, 0 or 1, so that two orders can be compared without comparing
        // the numbers. Stored positions 5 and 6 agree with wanted positions 5 and 7, and a tie
        // must remain a tie.
        const auto sign = [](int64_t v) { return (v > 0) - (v < 0); };
        for (const auto& [a, placeA] : moved)
            for (const auto& [b, placeB] : moved) {
                const Place& wantA = expected.at(a);
                const Place& wantB = expected.at(b);
                EXPECT_EQ(placeA.project, wantA.project);
                EXPECT_EQ(placeA.status, wantA.status);
                EXPECT_EQ(placeA.dated, wantA.dated);
                // The checks above this line run for each task regardless of its partner. From
                // here on a pair is looked at once, and pairs whose projects stand at different
                // positions are passed over, because there the project decides the order and not
                // the task.
                if (a >= b || positions.at(placeA.project) != positions.at(placeB.project))
                    continue;
                EXPECT_EQ(sign(placeA.sequence - placeB.sequence),
                          sign(wantA.sequence - wantB.sequence))
                    << "tasks " << a << " and " << b;
            }
        // Each task of the project's lists, in order, as the gap would have them.
        const auto listed = BVTask::listNextWithProject(*db.broker, p->oid());
        ASSERT_TRUE(listed);
        // The list of next tasks takes undated tasks with status 2 or 3, so the completed, someday
        // and dated tasks are left out of the expectation. A dated task that was the mover is
        // included, as it is expected to be undated now.
        std::vector<int64_t> wanted;
        for (const auto& [oid, place] : expected)
            if (place.project == p->oid() && !place.dated && place.status >= 2
                && place.status < 4)
                wanted.push_back(oid);
        // The map yields ids in ascending order and the sort is stable, so tasks on equal
        // positions are expected in the order of their oids.
        std::stable_sort(wanted.begin(), wanted.end(), [&](int64_t a, int64_t b) {
            return expected.at(a).sequence < expected.at(b).sequence;
        });
        EXPECT_EQ(*listed, wanted);
    }
}

TEST_F(ObjectManagerTest, InsertingBehindAnAnchorMakesRoomOnlyForUndatedTasks)
{
    auto a = addTask("a"), b = addTask("b"), c = addTask("c");
    auto n1 = std::make_shared<BVTask>(), n2 = std::make_shared<BVTask>();
    auto dated = std::make_shared<BVTask>();
    dated->setDue(QDateTime::currentDateTimeUtc());
    // Two of the three new tasks are undated, so b and c move by 2: from 2 to 4 and from 3 to 5.
    // The dated task stands between the others in the argument and takes no place, which leaves n1
    // and n2 directly next to each other at 2 and 3.
    ASSERT_TRUE(BVObjectManager::insertTasksAfterTask({n1, dated, n2}, a.get()));
    EXPECT_EQ(sequenceOf(a), 1) << "the anchor keeps its place";
    EXPECT_EQ(sequenceOf(n1), 2);
    EXPECT_EQ(sequenceOf(n2), 3);
    EXPECT_EQ(sequenceOf(dated), 0);
    EXPECT_EQ(sequenceOf(b), 4) << "a gap as wide as the undated tasks";
    EXPECT_EQ(sequenceOf(c), 5);

    auto single = std::make_shared<BVTask>();
    // The anchor c is the last task at 5, so the new one gets 6 and nobody has to move.
    ASSERT_TRUE(BVObjectManager::insertTaskAfterTask(*single, c.get()));
    EXPECT_EQ(sequenceOf(single), 6);

    // An anchor without a position (an Inbox task) appends instead of opening a gap at 0.
    auto inbox = addTask("inbox", 0);
    auto behindInbox = std::make_shared<BVTask>();
    // The last position in use was 6, so appending gives 7. Had the anchor's missing position been
    // taken as a real place, a would have been pushed from 1 to 2.
    ASSERT_TRUE(BVObjectManager::insertTaskAfterTask(*behindInbox, inbox.get()));
    EXPECT_EQ(sequenceOf(behindInbox), 7);
    EXPECT_EQ(sequenceOf(a), 1);
}

TEST_F(ObjectManagerTest, DeletingACategoryMovesItsObjectsToToDosOrChangesNothing)
{
    auto home = BVObjectManager::newCategory();
    home->setName("Home");
    ASSERT_TRUE(BVObjectManager::addCategory(*home));
    // Both the project and its task refer to the category, so the deletion has to redirect two
    // kinds of object, and the test follows each of them.
    auto garden = addProject("Garden", home->oid());
    auto task = addTask("water the plants", 2, garden->oid());
    task->setCategoryRef(home->oid());
    ASSERT_TRUE(BVObjectManager::saveTask(*task));

    // A second project with the same name (as a peer might have sent) cannot be saved, so the
    // whole deletion is rolled back.
    db.exec(QStringLiteral("INSERT INTO bv_project (bv_name, bv_category_ref, bv_type, bv_status) "
                           "VALUES ('Garden', %1, 1, 1)")
                .arg(home->oid()));
    LogCapture log;
    // The deletion handles several rows before it can know that one of them fails. The checks
    // after it show that the category is still there and that the project which could be moved has
    // been put back.
    EXPECT_FALSE(BVObjectManager::deleteCategory(*home));
    EXPECT_TRUE(log.contains("ERROR: Could not move all projects on delete category"));
    EXPECT_NE(BVObjectManager::categoryWithId(home->oid()), nullptr);
    EXPECT_EQ(BVObjectManager::projectWithId(garden->oid())->categoryRef(), home->oid());

    // The duplicate was inserted after the garden project and has the higher oid, so this removes
    // just that row. The same deletion then succeeds, which also shows that the failed attempt
    // left no transaction open that would stand in the way.
    db.exec("DELETE FROM bv_project WHERE bv_oid > " + QString::number(garden->oid()));
    ASSERT_TRUE(BVObjectManager::deleteCategory(*home));
    EXPECT_EQ(BVObjectManager::categoryWithId(home->oid()), nullptr);
    EXPECT_EQ(BVObjectManager::projectWithId(garden->oid())->categoryRef(), toDosId);
    EXPECT_EQ(BVObjectManager::taskWithId(task->oid())->categoryRef(), toDosId);
}

TEST_F(ObjectManagerTest, CategoryDeletionIsRefusedWhereItWouldLeaveObjectsPointingAtNothing)
{
    auto home = BVObjectManager::newCategory();
    home->setName("Home");
    ASSERT_TRUE(BVObjectManager::addCategory(*home));
    auto garden = addProject("Garden", home->oid());
    auto task = addTask("water the plants", 2, garden->oid());
    task->setCategoryRef(home->oid());
    ASSERT_TRUE(BVObjectManager::saveTask(*task));
    // Looks at the category to be deleted, at both built-in ones and at the project and task
    // pointing to it. A refusal that had already moved one of them would be caught as well.
    auto unchanged = [&] {
        return BVObjectManager::categoryWithId(home->oid()) != nullptr
            && BVObjectManager::categoryWithId(toDosId) != nullptr
            && BVObjectManager::categoryWithId(waitingForId) != nullptr
            && BVObjectManager::projectWithId(garden->oid())->categoryRef() == home->oid()
            && BVObjectManager::taskWithId(task->oid())->categoryRef() == home->oid();
    };
    // The two built-in categories are refused by the manager itself; the objects in this test
    // belong to Home, so their references are not the reason.
    for (int64_t builtIn : {toDosId, waitingForId}) {
        auto category = BVObjectManager::categoryWithId(builtIn);
        ASSERT_TRUE(category);
        EXPECT_FALSE(BVObjectManager::deleteCategory(*category)) << builtIn;
        EXPECT_TRUE(unchanged()) << builtIn;
    }
    {
        // A project that cannot be loaded would keep pointing at the deleted category.
        RowInterrupter interrupt(db.broker->session(), "FROM bv_project WHERE bv_oid = ?", 0);
        EXPECT_FALSE(BVObjectManager::deleteCategory(*home));
        // Shows that the interrupted statement was really run. If its text no longer matched, the
        // refusal above would have some other cause and the test would prove nothing about
        // loading.
        EXPECT_TRUE(interrupt.fired());
        EXPECT_TRUE(unchanged());
    }
    // Without a ToDos category there is nowhere to move the category's objects.
    ASSERT_TRUE(db.exec("UPDATE bv_category SET bv_type = 2 WHERE bv_type = 1"));
    BVObjectManager::clearCategoryCaches();
    EXPECT_FALSE(BVObjectManager::deleteCategory(*home));
    EXPECT_TRUE(unchanged());
}

TEST_F(ObjectManagerTest, ProjectOperations)
{
    auto project = addProject("Renovation");
    // One task of status 2 and one of status 3: both count as open and both have to be archived.
    auto open = addTask("paint", 2, project->oid());
    auto busy = addTask("sand", 3, project->oid());
    EXPECT_TRUE(BVObjectManager::projectHasOpenTasks(*project));
    // Status 1 is refused and must not touch the tasks. With 3, the next attempt turns both open
    // tasks into status 5.
    EXPECT_FALSE(BVObjectManager::archiveOpenTasksOfProject(*project, 1));
    EXPECT_EQ(BVObjectManager::taskWithId(open->oid())->status(), 2);
    ASSERT_TRUE(BVObjectManager::archiveOpenTasksOfProject(*project, 3));
    EXPECT_EQ(BVObjectManager::taskWithId(open->oid())->status(), 5);
    EXPECT_EQ(BVObjectManager::taskWithId(busy->oid())->status(), 5);
    EXPECT_FALSE(BVObjectManager::projectHasOpenTasks(*project));

    // Deleting a project takes its archived tasks with it, so nothing is left that refers to the
    // missing project.
    ASSERT_TRUE(BVObjectManager::deleteProject(*project));
    EXPECT_EQ(BVObjectManager::taskWithId(open->oid()), nullptr);
    EXPECT_EQ(BVObjectManager::projectWithId(project->oid()), nullptr);
}

TEST_F(ObjectManagerTest, AListCutOffMidwayFailsInsteadOfActingOnPart)
{
    auto project = addProject("Renovation");
    for (int i = 0; i < 4; ++i)
        addTask(QStringLiteral("step %1").arg(i), 2, project->oid());
    // Counts the rows with plain SQL, so the result depends neither on the manager's caches nor on
    // the task list whose reading is being interrupted.
    const QString projectTasks = "SELECT count(*) FROM bv_task WHERE bv_project_ref = "
        + QString::number(project->oid());
    {
        // Cuts the list of the project's four tasks after part of them. Taking the short list for
        // the whole would delete those tasks and the project and leave the rest of the tasks
        // without one.
        RowInterrupter interrupt(db.broker->session(), "WHERE bv_project_ref = ?", 2);
        EXPECT_FALSE(BVObjectManager::deleteProject(*project));
        // Without this check a changed statement text would let the interrupter sit idle, and a
        // failure for another reason would look like the expected one.
        EXPECT_TRUE(interrupt.fired());
    }
    EXPECT_EQ(db.scalar(projectTasks), 4) << "no task deleted";
    EXPECT_NE(BVObjectManager::projectWithId(project->oid()), nullptr);
    // Emptied so that the rebuild starts from nothing: whatever the table holds afterwards was
    // written by the rebuild.
    ASSERT_TRUE(db.exec("DELETE FROM bv_task_fts"));
    {
        RowInterrupter interrupt(db.broker->session(), "FROM bv_task ORDER BY", 2);
        EXPECT_FALSE(BVTask::buildTasksFullTextIndexWithBroker(*db.broker));
        EXPECT_TRUE(interrupt.fired());
    }
    EXPECT_EQ(db.scalar("SELECT count(*) FROM bv_task_fts"), 0) << "no partial index";
    // The interrupter has gone out of scope, so the same call now reads all the rows and indexes
    // the four tasks.
    EXPECT_TRUE(BVTask::buildTasksFullTextIndexWithBroker(*db.broker));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM bv_task_fts"), 4);
    // The deletion that failed before succeeds on the same object, so the failed attempt left it
    // and the database usable.
    ASSERT_TRUE(BVObjectManager::deleteProject(*project));
    EXPECT_EQ(db.scalar(projectTasks), 0);
}

TEST_F(ObjectManagerTest, ConvertingATaskKeepsItWhenTheProjectCannotBeAdded)
{
    addProject("Taken");
    // The task has the name of an existing project, which makes the conversion fail at adding the
    // project. The task may be deleted only once the project is stored, or its content would be
    // lost here.
    auto task = addTask("Taken");
    LogCapture log;
    EXPECT_EQ(BVObjectManager::convertTaskToProject(*task), nullptr);
    EXPECT_NE(BVObjectManager::taskWithId(task->oid()), nullptr);
    auto other = addTask("Fresh");
    other->setNotes("notes");
    ASSERT_TRUE(BVObjectManager::saveTask(*other));
    // With a free name the conversion goes through: the notes move to the project and the task is
    // gone, so its content does not exist twice.
    auto project = BVObjectManager::convertTaskToProject(*other);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->notes(), "notes");
    EXPECT_EQ(BVObjectManager::taskWithId(other->oid()), nullptr);
}

TEST_F(ObjectManagerTest, ChecklistsCopyTheirTasksIntoAProject)
{
    auto checklist = BVObjectManager::newChecklist();
    checklist->setName("Packing");
    auto shirt = std::make_shared<BVTask>(), shoes = std::make_shared<BVTask>();
    shirt->setName("shirt");
    shoes->setName("shoes");
    // The two tasks were never stored themselves. The checklist takes them in when it is added,
    // and the count by its new oid shows that both were stored.
    ASSERT_TRUE(BVObjectManager::addChecklistCopyingTasks(checklist.get(), {shirt, shoes}));
    EXPECT_EQ(BVObjectManager::countTasksForChecklistId(checklist->oid()), 2);
    // A missing checklist is answered with false instead of being dereferenced.
    EXPECT_FALSE(BVObjectManager::addChecklistCopyingTasks(nullptr, {}));

    auto trip = addProject("Trip");
    auto prototype = std::make_shared<BVTask>();
    // The prototype gives the copies their project. Their names and their order come from the
    // checklist.
    prototype->setProjectRef(trip->oid());
    auto copies =
        BVObjectManager::insertTasksFromChecklistUsingPrototypeTask(*checklist, *prototype, nullptr);
    ASSERT_TRUE(copies);
    ASSERT_EQ(copies->size(), 2u);
    EXPECT_EQ((*copies)[0]->name(), "shirt");
    EXPECT_EQ((*copies)[0]->projectRef(), trip->oid());
    // The copies are ordinary tasks with status 2, not checklist entries, and so they show up in
    // the project's next tasks.
    EXPECT_EQ((*copies)[0]->status(), 2);
    EXPECT_EQ(idsOf(BVObjectManager::nextTasksWithProjectId(trip->oid())).size(), 2u);
}

TEST_F(ObjectManagerTest, CannedListsIncludeAndOrder)
{
    const EXCalendar calendar = EXCalendar::currentCalendar();
    const QDateTime today = EXDateFactory::today(calendar);
    // One task for each side of the limits: past, today, tomorrow, undated, and one due today but
    // already completed, which must stay out of the lists below. The task due today has status 3,
    // to show that this status counts as open like 2.
    auto overdue = addTask("overdue", 2, 0, today.addDays(-3));
    auto dueToday = addTask("today", 3, 0, today);
    auto tomorrow = addTask("tomorrow", 2, 0, today.addDays(1));
    auto undated = addTask("undated");
    auto done = addTask("done", 4, 0, today);
    // The overdue task belongs to today's list and comes first by its due date, so the list and
    // its count give 2, while the overdue count gives 1.
    EXPECT_EQ(idsOf(BVObjectManager::myDueTodayTasks()),
              (std::vector<int64_t>{overdue->oid(), dueToday->oid()}));
    EXPECT_EQ(BVObjectManager::dueTodayCount(), 2);
    EXPECT_EQ(BVObjectManager::overdueCount(), 1);
    EXPECT_EQ(idsOf(BVObjectManager::myDueTomorrowTasks()),
              std::vector<int64_t>{tomorrow->oid()});
    // Next tasks are the undated ones only. The other open tasks all have a due date and are shown
    // by the dated lists.
    EXPECT_EQ(idsOf(BVObjectManager::myNextTasks()), std::vector<int64_t>{undated->oid()});
    (void)done;

    undated->setPriority(0);
    tomorrow->setPriority(0);
    ASSERT_TRUE(BVObjectManager::saveTask(*undated));
    ASSERT_TRUE(BVObjectManager::saveTask(*tomorrow));
    // The undated task was created last and still comes last, though a missing due date is stored
    // as 0 and would sort first as a plain number.
    EXPECT_EQ(idsOf(BVObjectManager::allTasksWithPriority(0)),
              (std::vector<int64_t>{tomorrow->oid(), undated->oid()}));

    undated->setAssignedToName("Bob");
    tomorrow->setAssignedToName("Ann");
    overdue->setAssignedToName("Bob");
    for (auto* task : {undated.get(), tomorrow.get(), overdue.get()})
        ASSERT_TRUE(BVObjectManager::saveTask(*task));
    const auto byAssignee = BVObjectManager::taskListsByAssigned();
    // Two names give two lists, sorted by name. The tasks without an assignee form no third list.
    ASSERT_EQ(byAssignee.size(), 2u);
    EXPECT_EQ(byAssignee[0].title(), "Ann");
    EXPECT_EQ(byAssignee[1].title(), "Bob");
    EXPECT_EQ(idsOf(byAssignee[1]), (std::vector<int64_t>{overdue->oid(), undated->oid()}))
        << "due tasks first, then the undated ones";

    // The task named tomorrow matches the first word and undated the second, but neither matches
    // both, so the result is empty.
    EXPECT_EQ(idsOf(BVObjectManager::allTasksMatching("tom* und", 0)),
              std::vector<int64_t>{}) << "every word must match";
    EXPECT_EQ(idsOf(BVObjectManager::allTasksMatching("tom*", 1)),
              std::vector<int64_t>{tomorrow->oid()}) << "a trailing asterisk is allowed";
}

namespace {

// Stands in for the screen that supplies the task being typed in. It counts the requests, which
// shows whether the list keeps the placeholder it was given.
class PlaceholderMaker : public BVTaskListDelegate {
public:
    std::shared_ptr<BVTask> createPlaceholderTaskForIndex(BVTaskList&, int64_t) override
    {
        ++calls;
        auto task = std::make_shared<BVTask>();
        task->setName("being entered");
        return task;
    }
    int calls = 0;
};

} // namespace

TEST_F(ObjectManagerTest, TaskListsCheckIndexesAndLoadRowsLazily)
{
    auto a = addTask("a"), b = addTask("b");
    // The id 0 marks the row of a placeholder: it has no stored task, so the list turns to its
    // delegate for it.
    BVTaskList list({a->oid(), 0, b->oid()});
    auto maker = std::make_shared<PlaceholderMaker>();
    list.setDelegate(maker);
    // Copied before the placeholder is asked for, so the copy has the delegate but no placeholder
    // of its own yet.
    BVTaskList copy = list;
    EXPECT_EQ(list.taskAtIndex(1)->name(), "being entered");
    EXPECT_EQ(list.taskAtIndex(1)->name(), "being entered");
    EXPECT_EQ(maker->calls, 1) << "the placeholder is asked for once";
    maker.reset(); // the model goes; a copy of its list must not reach it
    // The test held the last owning reference, so the list keeps its delegate weakly. The copy
    // then has nobody to ask for its row 1 and answers null.
    EXPECT_EQ(copy.delegate(), nullptr);
    EXPECT_EQ(copy.taskAtIndex(1), nullptr);
    // Removing the row drops the placeholder as well, and b moves up from index 2 to 1.
    list.removeTaskIdAtIndex(1);
    EXPECT_EQ(list.placeholderTask(), nullptr);
    EXPECT_EQ(list.taskAtIndex(1)->oid(), b->oid());

    // The list has two rows left, so -1, 2 and 99 all lie outside. Reading answers 0 or null, and
    // the three changing calls must do nothing; the count and the order checked afterwards would
    // show any trace of them.
    for (int64_t index : {-1LL, 2LL, 99LL}) {
        EXPECT_EQ(list.taskIdAtIndex(index), 0);
        EXPECT_EQ(list.taskAtIndex(index), nullptr);
        list.removeTaskIdAtIndex(index);
        list.replaceTaskIdAtIndex(index, 5);
        list.moveTaskIdAtIndex(index, 0);
    }
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.indexForTaskId(12345), -1);
    // The list goes from a, b to b, a. Moving its row 0 to the other list then takes b along.
    list.moveTaskIdAtIndex(0, 1);
    EXPECT_EQ(list.taskIds(), (std::vector<int64_t>{b->oid(), a->oid()}));
    BVTaskList other;
    list.moveTaskIdAtIndexToTargetList(0, other, 0);
    EXPECT_EQ(other.taskIds(), std::vector<int64_t>{b->oid()});
}

TEST_F(ObjectManagerTest, PrefetchLoadsTwentyRowsAtATime)
{
    std::vector<int64_t> ids;
    // One transaction around all the inserts saves a commit for each task.
    ASSERT_TRUE(db.broker->beginTransaction());
    for (int i = 0; i < 45; ++i)
        ids.push_back(addTask(QStringLiteral("t%1").arg(i))->oid());
    ASSERT_TRUE(db.broker->commitTransaction());
    BVTaskList list(ids);
    SqlTrace trace(db.broker->session());
    // The second argument asks for loading ahead. The bulk load is recognised by its list of ids,
    // which a load of one task does not have.
    list.taskAtIndex(0, true);
    EXPECT_EQ(trace.count(" IN (?"), 1);
    // Rows 1 to 19 came with row 0, so walking through them adds no further bulk load.
    for (int64_t i = 1; i < 20; ++i)
        list.taskAtIndex(i, true);
    EXPECT_EQ(trace.count(" IN (?"), 1);
    list.taskAtIndex(20, true);
    list.taskAtIndex(40, true);
    EXPECT_EQ(trace.count(" IN (?"), 3) << "rows 0, 20 and 40 start batches of 20, 20 and 5";
}

TEST_F(ObjectManagerTest, RowsLoadedAheadAreHandedOutOnceAndNotAfterAChange)
{
    // The rows of a batch loaded ahead come from that load, each object to one caller only; once
    // a task changed, rows load afresh and none shows what was stored before.
    std::vector<int64_t> ids;
    ASSERT_TRUE(db.broker->beginTransaction());
    for (int i = 0; i < 25; ++i)
        ids.push_back(addTask(QStringLiteral("t%1").arg(i))->oid());
    ASSERT_TRUE(db.broker->commitTransaction());
    // The statement that loads one task by its id. It must not show up while the rows come from a
    // batch.
    const char* single = "WHERE bv_oid = ?";
    SqlTrace trace(db.broker->session());
    BVTaskList list(ids);
    std::vector<std::shared_ptr<BVTask>> shown;
    // The first request loads rows 0 to 19, and the others take their objects from that batch.
    // Keeping them all in a vector also keeps their addresses in use, so the comparison of
    // pointers further down is meaningful.
    for (int64_t i = 0; i < 20; ++i) {
        shown.push_back(list.taskAtIndex(i, true));
        ASSERT_TRUE(shown.back());
        EXPECT_EQ(shown.back()->oid(), ids[size_t(i)]);
    }
    EXPECT_EQ(trace.count(single), 0) << "the batch's rows are not loaded one by one";
    const auto again = list.taskAtIndex(3, true);
    EXPECT_NE(again, shown[3]) << "a row asked for again gets an object of its own";
    EXPECT_EQ(again->oid(), ids[3]);

    BVTaskList copied(ids);
    copied.taskAtIndex(0, true);
    // Copied while rows 1 to 19 are loaded but not handed out. If the copy shared them, two lists
    // could give the same object to two callers, and an edit through one would appear in the
    // other.
    const BVTaskList copy = copied;
    EXPECT_NE(BVTaskList(copy).taskAtIndex(1, true), copied.taskAtIndex(1, true));

    BVTaskList changed(ids);
    // Loads the batch that includes row 5 under its old name. The save that follows has to make
    // this batch unusable, or the last line would show the name from before.
    changed.taskAtIndex(0, true);
    auto stored = BVObjectManager::taskWithId(ids[5]);
    stored->setName(QStringLiteral("renamed"));
    ASSERT_TRUE(BVObjectManager::saveTask(*stored));
    EXPECT_EQ(changed.taskAtIndex(5, true)->name(), QStringLiteral("renamed"));
}

TEST_F(ObjectManagerTest, CategoriesOfAListLoadTogetherAndEachGoesToOneCaller)
{
    // The categories of a list load in one go at the first row asked for; each object goes to one
    // caller, and once a category changed, rows load afresh.
    std::vector<int64_t> ids = {toDosId, waitingForId};
    for (int i = 0; i < 6; ++i) {
        auto category = BVObjectManager::newCategory();
        category->setName(QStringLiteral("c%1").arg(i));
        ASSERT_TRUE(BVObjectManager::addCategory(*category));
        ids.push_back(category->oid());
    }
    // Builds lists straight from ids with zeros for the other values, as only the loading of the
    // categories matters here.
    const auto listOf = [](const std::vector<int64_t>& categories) {
        BVCategoryList list;
        for (int64_t id : categories)
            list.addCategoryId(id, 0, 0);
        return list;
    };
    const char* single = "WHERE bv_oid = ?";
    SqlTrace trace(db.broker->session());
    const BVCategoryList list = listOf(ids);
    std::vector<std::shared_ptr<BVCategory>> shown;
    for (int64_t i = 0; i < list.count(); ++i) {
        shown.push_back(list.categoryAtIndex(i));
        ASSERT_TRUE(shown.back());
        EXPECT_EQ(shown.back()->oid(), ids[size_t(i)]);
    }
    EXPECT_EQ(trace.count(single), 0) << "the rows' categories are not loaded one by one";
    const auto again = list.categoryAtIndex(3);
    EXPECT_NE(again, shown[3]) << "a row asked for again gets an object of its own";
    EXPECT_EQ(again->oid(), ids[3]);

    const BVCategoryList changed = listOf(ids);
    // Loads all the categories of this list and hands out the first. The one at index 4 waits with
    // its old name until the save below makes it outdated.
    changed.categoryAtIndex(0);
    auto stored = BVObjectManager::categoryWithId(ids[4]);
    stored->setName(QStringLiteral("renamed"));
    ASSERT_TRUE(BVObjectManager::saveCategory(*stored));
    EXPECT_EQ(changed.categoryAtIndex(4)->name(), QStringLiteral("renamed"));
}

TEST_F(ObjectManagerTest, PrefetchAfterAJumpLoadsOnlyTheBatchAtTheTarget)
{
    // A thousand rows, so that a jump passes far more rows than a batch holds and loading
    // everything in between would show in the count.
    std::vector<int64_t> ids;
    ASSERT_TRUE(db.broker->beginTransaction());
    for (int i = 0; i < 1000; ++i)
        ids.push_back(addTask(QStringLiteral("t%1").arg(i))->oid());
    ASSERT_TRUE(db.broker->commitTransaction());
    BVTaskList list(ids);
    SqlTrace trace(db.broker->session());
    // One access and the total number of bulk loads expected after it.
    struct Step {
        int64_t row;
        int batches; // bulk loads run so far
    };
    // The rows are visited in this order on one list, since the direction of the step decides
    // which rows a batch covers. Going down to 900 loads 900 to 919, so 920 needs another load.
    // Going up from 999 to 500 loads the rows ending there, 481 to 500, so 481 is free and 480
    // costs a load.
    const Step steps[] = {
        {0, 1},   {19, 1},             // the first screen
        {900, 2}, {919, 2}, {920, 3}, // a drag to near the end, then scrolling down
        {999, 4},                      // End
        {500, 5}, {481, 5}, {480, 6}, // a drag back up, then scrolling up
        {0, 7},                        // Home: the cache may have dropped the top since
    };
    for (const Step& step : steps) {
        const auto task = list.taskAtIndex(step.row, true);
        ASSERT_TRUE(task) << step.row;
        EXPECT_EQ(task->oid(), ids[size_t(step.row)]) << step.row;
        EXPECT_EQ(trace.count(" IN (?"), step.batches) << "after row " << step.row;
    }
}

TEST_F(ObjectManagerTest, TargetIndexesFollowTheSortOrder)
{
    // In an empty list the only place is 0. The eight sort orders are tried in turn because each
    // could compare rows that do not exist.
    BVTaskList empty;
    BVTask probe;
    for (int32_t order = 0; order < 8; ++order) {
        empty.setSortOrder(order);
        EXPECT_EQ(empty.targetIndexForTask(probe), 0) << order;
    }

    // A fixed moment, so the comparisons do not depend on when the test runs.
    const QDateTime day = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    auto early = addTask("early", 2, 0, day);
    auto late = addTask("late", 2, 0, day.addDays(2));
    BVTaskList byDue({early->oid(), late->oid()});
    byDue.setSortOrder(BVTaskList::DueDate);
    BVTask sameDay;
    sameDay.setDue(day);
    // Due date and priority equal those of the first row, which leaves the oid to decide. The
    // probe was never stored and has oid 0.
    sameDay.setPriority(early->priority());
    EXPECT_EQ(byDue.targetIndexForTask(sameDay), 0) << "oid 0 sorts before the stored task";
    BVTask undated;
    EXPECT_EQ(byDue.targetIndexForTask(undated), 0) << "undated counts as time 0";
    byDue.setSortOrder(BVTaskList::DueDateUndatedLast);
    EXPECT_EQ(byDue.targetIndexForTask(undated), 2) << "undated counts as the distant future";

    // Order 0 counts real rows: a placeholder before the insertion point is not counted.
    auto t1 = addTask("1"), t2 = addTask("2"), t3 = addTask("3"), t4 = addTask("4");
    BVTaskList rows({t1->oid(), t2->oid(), 0, t3->oid(), t4->oid()});
    BVTask between;
    between.setProjectRef(miscellaneousId);
    between.setSequence(t3->sequence()); // equal positions go after: it belongs before t4
    // The placeholder 0 is at index 2, and t4 has index 4. Counting the real rows before it, t1,
    // t2 and t3, gives 3. The project is set to that of the rows so that the position decides.
    EXPECT_EQ(rows.targetIndexForTask(between), 3);
}

TEST_F(ObjectManagerTest, ChoiceSetsAndTagPrefixesUseDisplayTitles)
{
    auto project = addProject("Renovation");
    // The tag appears below as home_office_1: lower case, spaces as underscores and without the
    // number sign. Typed prefixes are looked up in this form.
    project->setTag("Home Office #1");
    ASSERT_TRUE(BVObjectManager::saveProject(*project));
    auto set = BVObjectManager::categoryChoiceSet();
    ASSERT_EQ(set->itemCount(), 2);
    // The stored name of the category is a key in ${...}; the set shows its translation. The
    // item's value is the oid as text, not as a number.
    EXPECT_EQ(set->titleForItemAtIndex(1), EXLocalizable::localize("ToDos"));
    EXPECT_EQ(set->valueForItemAtIndex(1), QVariant(QString::number(toDosId)));

    const auto& prefixes = BVObjectManager::projectTagPrefixesByLength();
    ASSERT_GE(prefixes.size(), size_t(13));
    // The entry at index n holds the prefixes of n + 1 characters. The whole tag has 13 characters
    // and is at index 12, and its first two letters are at index 1.
    EXPECT_EQ(prefixes[12].value("home_office_1"), project->oid());
    EXPECT_EQ(prefixes[1].value("ho"), project->oid());
    const auto& categoryPrefixes = BVObjectManager::categoryTagPrefixesByLength();
    // Category prefixes come from the translated title, so the expected letter is taken from the
    // translation too and the test holds in any language.
    EXPECT_EQ(categoryPrefixes[0].value(EXLocalizable::localize("ToDos").toLower().left(1)),
              toDosId);

    EXPECT_GE(BVObjectManager::projectChoiceSet()->itemCount(), 2);
    // The first entry of the filter carries no value, so it cannot be mistaken for a project.
    EXPECT_EQ(BVObjectManager::projectFilterChoiceSet()->valueForItemAtIndex(0), QVariant());
    EXPECT_EQ(BVObjectManager::allProjectsFilterChoiceList()->sectionCount(), 5);
}

TEST_F(ObjectManagerTest, ProjectChoiceSetsShowEachProjectsIconAndLoadEachObjectOnce)
{
    // Has an indicator, 7, that neither built-in category uses, so an icon of 7 can only have come
    // from this category.
    auto errands = BVCategory::newCategoryWithType(1, "Errands", 7);
    ASSERT_TRUE(db.broker->persistObject(*errands));
    // One project and the icons expected for it. The filter list gets a column of its own because
    // a project whose category cannot be found shows 1 there and 0 in the plain sets.
    struct Made {
        const char* name;
        int64_t type, category, status;
        int64_t icon, filterIcon; // in the plain sets, in the filter list's status sections
    };
    // Covers each status from 0 to 3. Most icons are the category's indicator; category 999 does
    // not exist, and the Miscellaneous type shows 31 whatever its category is.
    const Made made[] = {
        {"Errands", BVProject::TypeProject, errands->oid(), 1, 7, 7},
        {"Later", BVProject::TypeProject, waitingForId, 0, 2, 2},
        {"Done", BVProject::TypeProject, errands->oid(), 2, 7, 7},
        {"Dropped", BVProject::TypeProject, waitingForId, 3, 2, 2},
        {"Lost category", BVProject::TypeProject, 999, 1, 0, 1},
        {"Loose ends", BVProject::TypeMiscellaneous, toDosId, 1, 31, 31},
    };
    std::map<int64_t, const Made*> byId;
    for (const Made& m : made) {
        auto project = addProject(m.name, m.category);
        project->setType(m.type);
        project->setStatus(m.status);
        ASSERT_TRUE(BVObjectManager::saveProject(*project));
        // Points into the array above, which outlives the map, so the expectations are not copied.
        byId[project->oid()] = &m;
    }
    // The project from the fixture appears in the sets as well. Only its name, status and icons
    // are looked at, so type and category are left at 0.
    const Made builtIn = {"Miscellaneous", 0, 0, 1, 31, 31};
    byId[miscellaneousId] = &builtIn;

    // Starts reading ahead and waits for it, or reads nothing ahead.
    const auto readAheadIf = [](bool ahead, void (*read)()) {
        if (ahead) {
            read();
            QThreadPool::globalInstance()->waitForDone();
        }
    };
    // Read here, and read ahead on a thread of its own over a connection of its own.
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "read ahead" : "read here");
        readAheadIf(ahead, &BVObjectManager::readProjectChoiceSetsAhead);
        // The trace begins after the reading ahead has finished and watches the session of this
        // thread, so any statement it counts was run here.
        SqlTrace trace(db.broker->session());
        ASSERT_TRUE(BVObjectManager::cacheProjectChoiceSet());
        struct Shown {
            const char* set;
            std::vector<std::shared_ptr<EXChoiceListItem>> items;
            std::set<int64_t> statuses; // of the projects it must hold
            bool filter;
        };
        // Gathers the items of all sections in one row and skips those without a value, which
        // stand for no project.
        auto itemsOf = [](const std::shared_ptr<EXChoiceList>& list) {
            std::vector<std::shared_ptr<EXChoiceListItem>> items;
            for (const auto& section : list->sections())
                for (const auto& item : section->items())
                    if (item->value().isValid())
                        items.push_back(item);
            return items;
        };
        const Shown shown[] = {
            {"projects", itemsOf(BVObjectManager::projectChoiceSet()), {0, 1}, false},
            {"filter", itemsOf(BVObjectManager::projectFilterChoiceSet()), {0, 1}, false},
            {"all", itemsOf(BVObjectManager::allProjectsChoiceSet()), {0, 1, 2, 3}, false},
            {"all filter",
             itemsOf(BVObjectManager::allProjectsFilterChoiceList()),
             {0, 1, 2, 3},
             true},
        };
        for (const Shown& set : shown) {
            // A set of ids, so a project listed twice still counts once and the comparison below
            // is with 0 or 1.
            std::set<int64_t> seen;
            for (const auto& item : set.items) {
                const int64_t oid = item->value().toLongLong();
                ASSERT_TRUE(byId.count(oid)) << set.set << " " << oid;
                const Made& m = *byId[oid];
                seen.insert(oid);
                EXPECT_EQ(item->iconIndex(), set.filter ? m.filterIcon : m.icon)
                    << set.set << " " << m.name;
            }
            // Checked from the side of the projects: each must be present when its status belongs
            // to the set and absent otherwise. The plain sets take statuses 0 and 1, the sets of
            // all projects 0 to 3.
            for (const auto& [oid, m] : byId)
                EXPECT_EQ(seen.count(oid), size_t(set.statuses.count(m->status)))
                    << set.set << " " << m->name;
        }
        // The projects of all four sets are read in one statement, their categories in another,
        // not one statement each; none here when they were read ahead.
        EXPECT_EQ(trace.count(" FROM bv_project WHERE bv_oid IN ("), ahead ? 0 : 1);
        EXPECT_EQ(trace.count(" FROM bv_project WHERE bv_oid = ?"), 0);
        EXPECT_EQ(trace.count(" FROM bv_category WHERE bv_oid IN ("), ahead ? 0 : 1);
        EXPECT_EQ(trace.count(" FROM bv_category WHERE bv_oid = ?"), 0);
    }

    // The category set, read in bulk too, here or ahead on a thread of its own, keeps the
    // categories' order, their names and icons.
    const auto categoryIds = BVCategory::listAllIdsWithBroker(*db.broker);
    ASSERT_TRUE(categoryIds);
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "category set read ahead" : "category set read here");
        // Nothing left of the readings above.
        BVObjectManager::clearCategoryCaches();
        readAheadIf(ahead, &BVObjectManager::readProjectChoiceSetsAhead);
        SqlTrace trace(db.broker->session());
        ASSERT_TRUE(BVObjectManager::cacheCategoryChoiceSet());
        const auto categorySet = BVObjectManager::categoryChoiceSet();
        // The ids and the categories; none one by one, and none here when read ahead.
        EXPECT_EQ(trace.count(" FROM bv_category"), ahead ? 0 : 2);
        EXPECT_EQ(trace.count(" FROM bv_category WHERE bv_oid = ?"), 0);
        ASSERT_EQ(categorySet->itemCount(), int64_t(categoryIds->size()));
        for (size_t i = 0; i < categoryIds->size(); ++i) {
            const auto category = BVObjectManager::categoryWithId(int32_t((*categoryIds)[i]));
            ASSERT_TRUE(category);
            EXPECT_EQ(categorySet->valueForItemAtIndex(int64_t(i)),
                      QVariant(QString::number(category->oid())));
            // Names are compared as shown, since the built-in categories are stored under a key
            // and not under their title.
            EXPECT_EQ(categorySet->titleForItemAtIndex(int64_t(i)),
                      BVObjectManager::displayTitle(category->name()));
            EXPECT_EQ(categorySet->itemAtIndex(int64_t(i))->iconIndex(), category->indicator());
        }
    }
}

TEST_F(ObjectManagerTest, IdListsRefuseInsertingOutsideThemselves)
{
    // Inserting past the end answers false and changes nothing, in every kind of list.
    BVTaskList tasks({7, 8});
    BVProjectList projects;
    projects.addProjectId(7, 0);
    projects.addProjectId(8, 0);
    BVCategoryList categories;
    categories.addCategoryId(7, 0, 0);
    categories.addCategoryId(8, 0, 0);
    // Works through the common base class, so the three kinds of list are held to the same rules.
    for (BVObjectList* list : std::initializer_list<BVObjectList*>{&tasks, &projects, &categories}) {
        for (int64_t index : {-1LL, 3LL, 99LL})
            EXPECT_FALSE(list->insertObjectId(5, index)) << index;
        // Taking out the moved id leaves one entry, so only 0 and 1 are valid targets. The id must
        // not be removed before the target is checked, or it would be lost.
        list->moveObjectIdAtIndex(0, 2); // past the end of the list without the moved id
        list->moveObjectIdAtIndex(0, -1);
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->objectIdAtIndex(0), 7);
        EXPECT_EQ(list->objectIdAtIndex(1), 8);
        // An index equal to the count is allowed and appends: 7, 8, 9. Inserting 6 in front and
        // moving it to index 3 then gives 7, 8, 9, 6.
        EXPECT_TRUE(list->insertObjectId(9, 2)) << "at the end";
        EXPECT_TRUE(list->insertObjectId(6, 0));
        list->moveObjectIdAtIndex(0, 3);
        std::vector<int64_t> ids;
        for (int64_t i = 0; i < list->count(); ++i)
            ids.push_back(list->objectIdAtIndex(i));
        EXPECT_EQ(ids, (std::vector<int64_t>{7, 8, 9, 6}));
    }
    BVTaskList target({1});
    // The target list has one entry, so index 2 is outside and the source must keep its four ids.
    // Index 1, the end of the target, is accepted in the second attempt.
    tasks.moveTaskIdAtIndexToTargetList(0, target, 2);
    EXPECT_EQ(tasks.count(), 4) << "nothing lost when the target index is outside the target";
    EXPECT_EQ(target.taskIds(), std::vector<int64_t>{1});
    tasks.moveTaskIdAtIndexToTargetList(0, target, 1);
    EXPECT_EQ(target.taskIds(), (std::vector<int64_t>{1, 7}));
}

TEST_F(ObjectManagerTest, ProjectAndCategoryListsCheckIndexes)
{
    BVProjectList projects;
    // The second argument is the next task's id. With 0 the project has none, and the list answers
    // null for it below.
    projects.addProjectId(miscellaneousId, 0);
    // Removing at -1 or at 1, the count, does nothing; the single project is still there.
    projects.removeProjectIdAtIndex(-1);
    projects.removeProjectIdAtIndex(1);
    EXPECT_EQ(projects.count(), 1);
    EXPECT_EQ(projects.projectIdAtIndex(5), 0);
    EXPECT_EQ(projects.projectAtIndex(0)->oid(), miscellaneousId);
    EXPECT_EQ(projects.nextTaskAtIndex(0), nullptr);
    BVCategoryList categories = BVObjectManager::categoriesAndNextTasks();
    EXPECT_EQ(categories.count(), 2);
    EXPECT_EQ(categories.dueTasksCountAtIndex(7), 0);
    EXPECT_EQ(categories.indexForCategoryId(toDosId), 1);
}

TEST_F(ObjectManagerTest, LongListsFindTheTargetRowAsTheRowScanDoes)
{
    // 40 rows due on even days; a long list is searched by halving, which must give the same
    // rows as the scan: probes between, on and beyond the rows, and rows moving in place.
    const QDateTime day = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    std::vector<std::shared_ptr<BVTask>> tasks;
    std::vector<int64_t> ids;
    // Row i is due on day 2 * i, so the rows cover the even days from 0 to 78, and an odd day
    // falls between two of them.
    for (int i = 0; i < 40; ++i) {
        tasks.push_back(addTask(QString::number(i), 2, 0, day.addDays(2 * i)));
        ids.push_back(tasks.back()->oid());
    }
    BVTaskList ascending(ids);
    ascending.setSortOrder(BVTaskList::DueDate);
    // The same ids backwards, which is their order by descending due date.
    BVTaskList descending(std::vector<int64_t>(ids.rbegin(), ids.rend()));
    descending.setSortOrder(BVTaskList::DueDateDescending);
    BVTask probe;
    // Equal priorities leave a tie on the due date to the oid, and the probe has oid 0. On day 0
    // it therefore goes before row 0 in the ascending list and behind it, at 40, in the descending
    // one.
    probe.setPriority(tasks[0]->priority());
    // (due day, row ascending, row descending)
    const struct {
        int dueDay;
        int64_t up, down;
    } probes[] = {{-1, 0, 40}, {0, 0, 40}, {1, 1, 39}, {39, 20, 20}, {78, 39, 1}, {79, 40, 0},
                  {500, 40, 0}};
    for (const auto& p : probes) {
        probe.setDue(day.addDays(p.dueDay));
        // On day 39, the days 0 to 38 lie before the probe and the days 40 to 78 after it, 20 rows
        // each, so both lists answer 20.
        EXPECT_EQ(ascending.targetIndexForTask(probe), p.up) << p.dueDay;
        EXPECT_EQ(descending.targetIndexForTask(probe), p.down) << p.dueDay;
    }
    // A stored row that moved: its own row, now out of order, does not decide the answer.
    // (row, new due day, target ascending, target descending)
    const struct {
        int row, dueDay;
        int64_t up, down;
    } moves[] = {{5, 61, 31, 9}, {30, 3, 2, 38}, {0, 79, 40, 0}, {39, -3, 0, 40}, {12, 24, 13, 27}};
    for (const auto& m : moves) {
        // The lists keep their ids in the old order while this task's date changes, as on a screen
        // before the row is moved. Row 5 moved to day 61 has the days 0 to 60 before it, 31 places
        // with its own old one, and the nine days 62 to 78 ahead of it in the descending list.
        auto task = tasks[size_t(m.row)];
        const QDateTime before = task->due();
        task->setDue(day.addDays(m.dueDay));
        ASSERT_TRUE(BVObjectManager::saveTask(*task));
        EXPECT_EQ(ascending.targetIndexForTask(*task), m.up) << m.row;
        EXPECT_EQ(descending.targetIndexForTask(*task), m.down) << m.row;
        // Put back before the next move, so that each case starts with a single row out of order.
        task->setDue(before);
        ASSERT_TRUE(BVObjectManager::saveTask(*task));
    }
}

TEST_F(ObjectManagerTest, TheDueTodayCountIsSharedWithinAScopeOnly)
{
    const QDateTime today = QDateTime::currentDateTimeUtc();
    addTask("due today", 2, 0, today);
    const char* statement = "SELECT COUNT(*) FROM bv_task AS task INNER JOIN bv_project";
    SqlTrace trace(db.broker->session());
    EXPECT_EQ(BVObjectManager::dueTodayCount(), 1);
    EXPECT_EQ(BVObjectManager::dueTodayCount(), 1);
    EXPECT_EQ(trace.count(statement), 2) << "outside a scope every call counts";
    {
        BVObjectManager::DueTodayCountedOnce outer;
        EXPECT_EQ(BVObjectManager::dueTodayCount(), 1);
        {
            // A nested scope joins the count of the outer one. Its end must not drop that count,
            // as the next call, back in the outer scope, still expects it without a statement.
            BVObjectManager::DueTodayCountedOnce inner;
            EXPECT_EQ(BVObjectManager::dueTodayCount(), 1);
        }
        EXPECT_EQ(BVObjectManager::dueTodayCount(), 1);
        // Two statements ran before the scope, so 3 means that its three calls together ran one.
        EXPECT_EQ(trace.count(statement), 3) << "one count for the whole scope";
    }
    addTask("also due today", 2, 0, today);
    EXPECT_EQ(BVObjectManager::dueTodayCount(), 2) << "the shared count ends with its scope";
    {
        // A new scope counts afresh and does not bring back the 1 shared by the earlier one.
        BVObjectManager::DueTodayCountedOnce again;
        EXPECT_EQ(BVObjectManager::dueTodayCount(), 2);
    }
}

namespace {

// Runs the background read that `start` begins (handing it the callback of its outcome) to its
// end; `during`, when given, runs while the read is held on its thread. Whether the read kept
// what it read, or nothing when it never answered.
std::optional<bool> backgroundReadAround(
    const std::function<void(std::function<void(bool)>)>& start, const std::function<void()>& during)
{
    // The reading thread announces that it has arrived through the first promise and waits for the
    // second one, so the change lies within the reading without any guess about timing.
    std::promise<void> reached, released;
    if (during)
        BVObjectManager::setBackgroundReadHookForTesting(
            [&reached, future = released.get_future().share()] {
                reached.set_value();
                future.wait();
            });
    std::optional<bool> kept;
    start([&kept](bool k) { kept = k; });
    if (during) {
        // This thread runs no events while it waits, so an outcome delivered through the event
        // loop cannot come before the change has been made.
        reached.get_future().wait();
        during();
        released.set_value();
    }
    const bool answered = runEventLoopUntil([&kept] { return kept.has_value(); });
    // The hook refers to the promises above and must be gone before they are.
    BVObjectManager::setBackgroundReadHookForTesting({});
    return answered ? kept : std::nullopt;
}

} // namespace

TEST_F(ObjectManagerTest, ListsReadInTheBackgroundAgreeWithTheTasksAroundAChange)
{
    // Read on their own thread, the projects' next tasks and the categories' next and due counts
    // are kept only when no change came after the reading began: a change before it is read, one
    // while it runs drops the rows (a project written elsewhere, as a sync does, among them), one
    // after they were kept clears them as any change does.
    const QDateTime today = EXDateFactory::today(EXCalendar::currentCalendar());
    const auto home = addProject(QStringLiteral("Home"));
    int64_t next = 0, due = 0, projects = 0;
    // Adds one task due today and one undated one, so both expected counts rise by one. The number
    // keeps the names apart.
    const auto taskChange = [&](int n) {
        addTask(QStringLiteral("Pay bill %1").arg(n), 2, home->oid(), today);
        addTask(QStringLiteral("Fix thing %1").arg(n), 2, home->oid());
        ++next;
        ++due;
    };
    // Stores the project through the broker and then clears the project caches, in the way a write
    // from outside the manager reaches it.
    const auto projectChange = [&](int n) {
        auto project = BVObjectManager::newProject();
        project->setName(QStringLiteral("Synced %1").arg(n));
        ASSERT_TRUE(db.broker->persistObject(*project));
        BVObjectManager::clearProjectCaches();
        ++projects;
    };
    taskChange(0);
    // A task elsewhere that neither count takes: an inactive project's.
    auto paused = addProject(QStringLiteral("Paused"));
    // Status 0 makes the project inactive. Its task due today may not count, but the project
    // itself is still listed.
    paused->setStatus(0);
    ASSERT_TRUE(BVObjectManager::saveProject(*paused));
    addTask(QStringLiteral("Later"), 2, paused->oid(), today);
    projects += 3; // Miscellaneous, Home, Paused

    enum class When { Before, During, After };
    const struct {
        const char* name;
        When when;
        bool taskChanges;
        bool kept;
    } cases[] = {
        {"a change before the reading", When::Before, true, true},
        {"a change while it runs", When::During, true, false},
        {"a project written elsewhere while it runs", When::During, false, false},
        {"a change after the rows were kept", When::After, true, true},
        {"a project written elsewhere after they were kept", When::After, false, true},
    };
    // Starts at 1 because the tasks numbered 0 were added above. It goes up with each change, so
    // no project name is used twice.
    int n = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto change = [&] {
            if (c.taskChanges)
                taskChange(n++);
            else
                projectChange(n++);
        };
        // Nothing from the previous case may be left, or the question of whether rows are cached
        // would be answered by old ones.
        BVObjectManager::clearAllCaches();
        if (c.when == When::Before)
            change();
        const std::optional<bool> kept = backgroundReadAround(
            [](auto done) { BVObjectManager::listProjectsAndCategoriesInBackground(done); },
            c.when == When::During ? std::function<void()>(change) : nullptr);
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(*kept, c.kept);
        // A reading that was overtaken by a change must leave nothing behind: neither list may be
        // cached, and the answers below are then read here.
        EXPECT_EQ(BVObjectManager::categoriesAndNextTasksAreCached(), c.kept);
        EXPECT_EQ(BVObjectManager::projectsAndNextTasksAreCached(), c.kept);
        if (c.when == When::After)
            change();
        const BVCategoryList& list = BVObjectManager::categoriesAndNextTasks();
        const int64_t row = list.indexForCategoryId(toDosId);
        // The expected totals grow from case to case, as no case removes its tasks. They hold
        // whether the rows came from the background or were read again.
        EXPECT_EQ(list.nextTasksCountAtIndex(row), next);
        EXPECT_EQ(list.dueTasksCountAtIndex(row), due);
        EXPECT_EQ(list.dueTasksCountAtIndex(list.indexForCategoryId(waitingForId)), 0);
        // The same rows as a reading on this thread now, Home's next task among them.
        const BVProjectList& projectList = BVObjectManager::projectsAndNextTasks();
        EXPECT_EQ(projectList.count(), projects);
        EXPECT_NE(projectList.nextTaskAtIndex(projectList.indexForProjectId(home->oid())), nullptr);
        EXPECT_EQ(projectList.records(),
                  BVProject::listNotArchivedAndNextTaskWithBroker(*db.broker).value());
    }
}

TEST_F(ObjectManagerTest, TodayListsReadAheadAnswerOnceAndOnlyWhileNoChangeCame)
{
    // Today's first lists, read on their own thread at start, stand in for the first readings of
    // those lists and for the count of today's tasks (the list's length), each list once, and
    // only when no change came after the reading began: every answer agrees with a reading on
    // this thread at that moment. Asked for before the reading is done, they are read here.
    const QDateTime today = EXDateFactory::today(EXCalendar::currentCalendar());
    const auto home = addProject(QStringLiteral("Home"));
    addTask(QStringLiteral("Pay bill"), 2, home->oid(), today);
    addTask(QStringLiteral("Call back"), 2, home->oid(), today.addDays(1));
    addTask(QStringLiteral("Fix thing"), 2, home->oid());
    addTask(QStringLiteral("Overdue"), 2, 0, today.addDays(-3));
    int n = 0;
    int64_t dueUpToToday = 2; // the bill and the overdue task
    // Changes today's list and its expected length together, so the final count is right in each
    // case.
    const auto addDueToday = [&] {
        addTask(QStringLiteral("Due %1").arg(n++), 2, home->oid(), today);
        ++dueUpToToday;
    };
    // This leaves today's tasks as they are, and yet it must make the lists read ahead unusable,
    // since they also depend on the projects.
    const auto writeAProjectElsewhere = [&] {
        auto project = BVObjectManager::newProject();
        project->setName(QStringLiteral("Synced %1").arg(n++));
        ASSERT_TRUE(db.broker->persistObject(*project));
        BVObjectManager::clearProjectCaches();
    };
    enum class When { Never, Before, WhileReading };
    const struct {
        const char* name;
        When when;
        std::function<void()> change;
        bool taken; // the first answers came from the reading ahead, without a statement
    } cases[] = {
        {"no change", When::Never, nullptr, true},
        {"a task due today added before the reading", When::Before, addDueToday, true},
        {"a task due today added while it runs", When::WhileReading, addDueToday, false},
        {"a project written elsewhere while it runs", When::WhileReading,
         writeAProjectElsewhere, false},
    };
    // Fragments that tell the statements apart. The one for due tasks is shared by today's list
    // and the list for five days, which is why two of them are expected below.
    const QString countSql = QStringLiteral("SELECT COUNT(*) FROM bv_task AS task INNER JOIN");
    const QString dueSql = QStringLiteral("project.bv_status = 1 ORDER BY task.bv_due");
    const QString nextSql = QStringLiteral("first.bv_sequence LIMIT ?");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BVObjectManager::clearAllCaches();
        if (c.when == When::Before)
            c.change();
        // Each list is read on a thread of its own; the three hold there once read.
        std::atomic<int> readings {0};
        // New promises for each case, as a promise can be fulfilled only once.
        std::promise<void> reached, released;
        if (c.when == When::WhileReading)
            BVObjectManager::setBackgroundReadHookForTesting(
                [&readings, &reached, future = released.get_future().share()] {
                    // The atomic count gives the value 3 to just one thread, so the promise is set
                    // once. By then all three lists have been read, and the change that follows
                    // comes too late for them.
                    if (++readings == 3)
                        reached.set_value();
                    future.wait();
                });
        BVObjectManager::readTodayListsAhead();
        if (c.when == When::WhileReading) {
            reached.get_future().wait();
            c.change();
            released.set_value();
        }
        // The lists are asked for once their readings are done.
        BVObjectManager::joinTodayReadingsForTesting();
        SqlTrace trace(db.broker->session());
        // The count is asked for first and takes its answer from the length of the list read
        // ahead. The list itself must still be there for the next line, which is expected to run
        // no statement either.
        const int64_t count = BVObjectManager::dueTodayCount();
        const std::vector<int64_t> dueToday = BVObjectManager::myDueTodayTasks().taskIds();
        const std::vector<int64_t> dueSoon = BVObjectManager::myDue5DaysTasks().taskIds();
        const std::vector<int64_t> next = BVObjectManager::myNextTasks().taskIds();
        EXPECT_EQ(trace.count(countSql), c.taken ? 0 : 1);
        EXPECT_EQ(trace.count(dueSql), c.taken ? 0 : 2);
        EXPECT_EQ(trace.count(nextSql), c.taken ? 0 : 1);
        // Taken once: the next readings run their statements, and agree.
        trace.clear();
        // The second round has to run its statements: one count, two lists of due tasks and one of
        // next tasks. Equal results show that the answers from the reading ahead were right.
        EXPECT_EQ(BVObjectManager::dueTodayCount(), count);
        EXPECT_EQ(int64_t(dueToday.size()), count);
        EXPECT_EQ(BVObjectManager::myDueTodayTasks().taskIds(), dueToday);
        EXPECT_EQ(BVObjectManager::myDue5DaysTasks().taskIds(), dueSoon);
        EXPECT_EQ(BVObjectManager::myNextTasks().taskIds(), next);
        EXPECT_EQ(trace.count(countSql), 1);
        EXPECT_EQ(trace.count(dueSql), 2);
        EXPECT_EQ(trace.count(nextSql), 1);
        EXPECT_EQ(count, dueUpToToday);
        // The hook refers to this round's promises and counter, so it goes before they do.
        BVObjectManager::setBackgroundReadHookForTesting({});
    }
}

TEST_F(ObjectManagerTest, TodaysCountAfterItsListWasTakenIsThatListsLengthOnceWhileNothingChanged)
{
    // The start shows Today's count once Today took its first list, read ahead: the count is that
    // list's length, with no statement, once, and only while no change came after the list was
    // taken; otherwise (or without a reading ahead) it is counted, and agrees.
    const QDateTime today = EXDateFactory::today(EXCalendar::currentCalendar());
    const auto home = addProject(QStringLiteral("Home"));
    addTask(QStringLiteral("Pay bill"), 2, home->oid(), today);
    addTask(QStringLiteral("Overdue"), 2, 0, today.addDays(-3));
    addTask(QStringLiteral("Call back"), 2, home->oid(), today.addDays(1));
    int n = 0;
    // Adds one to what the count must give after the list was taken. An answer from the list's
    // length would then be one too low.
    const auto addDueToday = [&] {
        addTask(QStringLiteral("Due %1").arg(n++), 2, home->oid(), today);
    };
    const auto writeAProjectElsewhere = [&] {
        auto project = BVObjectManager::newProject();
        project->setName(QStringLiteral("Synced %1").arg(n++));
        ASSERT_TRUE(db.broker->persistObject(*project));
        BVObjectManager::clearProjectCaches();
    };
    // For the project written elsewhere the right count stays the same. What shows that the list's
    // length was given up is that the statement runs.
    const struct {
        const char* name;
        bool readAhead;
        std::function<void()> changeAfterTaking;
        int added;   // tasks due today the change added
        bool counted; // the first count ran its statement
    } cases[] = {
        {"no change", true, nullptr, 0, false},
        {"a task due today added after the list was taken", true, addDueToday, 1, true},
        {"a project written elsewhere after the list was taken", true, writeAProjectElsewhere, 0,
         true},
        {"the list read here, not ahead", false, nullptr, 0, true},
    };
    const QString countSql = QStringLiteral("SELECT COUNT(*) FROM bv_task AS task INNER JOIN");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BVObjectManager::clearAllCaches();
        // With the caches just cleared and no reading begun, there is no list for the count to
        // come with.
        EXPECT_FALSE(BVObjectManager::dueTodayCountComesWithTodaysList());
        if (c.readAhead) {
            BVObjectManager::readTodayListsAhead();
            BVObjectManager::joinTodayReadingsForTesting();
            EXPECT_TRUE(BVObjectManager::dueTodayCountComesWithTodaysList());
        }
        // Takes the list that was read ahead, or reads it here in the last case. From now on no
        // list is waiting, and only its length can still serve as the count.
        const int64_t listed = BVObjectManager::myDueTodayTasks().count();
        EXPECT_FALSE(BVObjectManager::dueTodayCountComesWithTodaysList()) << "taken";
        if (c.changeAfterTaking)
            c.changeAfterTaking();
        SqlTrace trace(db.broker->session());
        {
            // The launcher and the sidebar ask for it in one go.
            BVObjectManager::DueTodayCountedOnce countedOnce;
            EXPECT_EQ(BVObjectManager::dueTodayCount(), listed + c.added);
            // The length answers a single request, so it is the scope that lets the second call
            // get the same number without a statement.
            EXPECT_EQ(BVObjectManager::dueTodayCount(), listed + c.added);
        }
        EXPECT_EQ(trace.count(countSql), c.counted ? 1 : 0);
        // Answered once: the next count runs its statement, and agrees.
        trace.clear();
        EXPECT_EQ(BVObjectManager::dueTodayCount(), listed + c.added);
        EXPECT_EQ(trace.count(countSql), 1);
    }
}

TEST_F(ObjectManagerTest, TodaysCountComesWithTodaysListOnlyWhileThatListWaitsToBeTaken)
{
    // Before a change, the reading ahead stands for the count; a change drops it (Today reads its
    // list again, and the count is counted).
    const QDateTime today = EXDateFactory::today(EXCalendar::currentCalendar());
    addTask(QStringLiteral("Pay bill"), 2, 0, today);
    std::promise<void> released;
    // Holds the readings before they begin. The first check then sees them started but with
    // nothing read yet, which already has to count as a list to come.
    BVObjectManager::setBackgroundStartHookForTesting(
        [future = released.get_future().share()] { future.wait(); });
    BVObjectManager::readTodayListsAhead();
    EXPECT_TRUE(BVObjectManager::dueTodayCountComesWithTodaysList()) << "not begun yet";
    released.set_value();
    BVObjectManager::joinTodayReadingsForTesting();
    BVObjectManager::setBackgroundStartHookForTesting({});
    EXPECT_TRUE(BVObjectManager::dueTodayCountComesWithTodaysList()) << "read";
    addTask(QStringLiteral("Call back"), 2, 0, today);
    // The new task is due today as well, so a list read before it would be short by one; the list
    // and the count below both give 2.
    EXPECT_FALSE(BVObjectManager::dueTodayCountComesWithTodaysList()) << "after a change";
    EXPECT_EQ(BVObjectManager::myDueTodayTasks().count(), 2);
    EXPECT_EQ(BVObjectManager::dueTodayCount(), 2);
}

TEST_F(ObjectManagerTest, TodayListsAskedForWhileReadAheadAreReadOnceOnOneThreadOrTheOther)
{
    // The start asks for Today's lists soon after their readings began: a list whose reading is
    // under way is waited for, one whose reading has not begun is read here and its reading does
    // not run. Whatever the timing, each list is read once, and every answer is the same.
    const QDateTime today = EXDateFactory::today(EXCalendar::currentCalendar());
    const auto home = addProject(QStringLiteral("Home"));
    // Spreads the tasks over both projects: the odd ones go to Home. Every third one is undated,
    // and the others fall between three days before and three days after today, so each of the
    // three lists has something to show.
    for (int i = 0; i < 40; ++i)
        addTask(QStringLiteral("Task %1").arg(i), 2, i % 2 ? home->oid() : 0,
                i % 3 ? today.addDays(i % 7 - 3) : QDateTime());
    // Read before any reading ahead, these are the answers that each round must repeat.
    const std::vector<int64_t> dueToday = BVObjectManager::myDueTodayTasks().taskIds();
    const std::vector<int64_t> dueSoon = BVObjectManager::myDue5DaysTasks().taskIds();
    const std::vector<int64_t> next = BVObjectManager::myNextTasks().taskIds();
    const QString dueSql = QStringLiteral("project.bv_status = 1 ORDER BY task.bv_due");
    const QString nextSql = QStringLiteral("first.bv_sequence LIMIT ?");
    // Counted by the hook on the reading threads and read here, hence atomic.
    std::atomic<int> readings {0};
    BVObjectManager::setBackgroundReadHookForTesting([&readings] { ++readings; });
    // Held back a little longer at each round, so the lists are asked for at every step of
    // their readings.
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        BVObjectManager::clearAllCaches();
        readings = 0;
        // The delay grows from 0 to 2300 microseconds. The short ones let a reading start before
        // its list is asked for, the long ones let this thread come first, and the ones between
        // fall somewhere in its course.
        BVObjectManager::setBackgroundStartHookForTesting(
            [round] { std::this_thread::sleep_for(std::chrono::microseconds(round * 100)); });
        BVObjectManager::readTodayListsAhead();
        SqlTrace trace(db.broker->session());
        EXPECT_EQ(BVObjectManager::myDueTodayTasks().taskIds(), dueToday);
        EXPECT_EQ(BVObjectManager::myDue5DaysTasks().taskIds(), dueSoon);
        EXPECT_EQ(BVObjectManager::myNextTasks().taskIds(), next);
        // A reading under way could still raise the counter, so the sum is taken after the threads
        // are done.
        BVObjectManager::joinTodayReadingsForTesting();
        // A list read here shows as a statement in the trace, and one read ahead shows in the
        // counter. With three lists the sum has to be 3: more would mean one was read twice.
        EXPECT_EQ(trace.count(dueSql) + trace.count(nextSql) + readings, 3);
    }
    BVObjectManager::setBackgroundStartHookForTesting({});
    BVObjectManager::setBackgroundReadHookForTesting({});
}

TEST_F(ObjectManagerTest, TodayReadingsNotBegunWhenTheyAreDroppedDoNotRunAndEndWithTheDatabase)
{
    // A change, or the database's close, before Today's readings begin drops them: they open no
    // connection. The close also waits for their threads, which must not outlive the database.
    addTask(QStringLiteral("Pay bill"), 2, 0, EXDateFactory::today(EXCalendar::currentCalendar()));
    const std::shared_ptr<EXBroker> broker = db.broker;
    const struct {
        const char* name;
        std::function<void()> change;
        bool waitsForTheThreads;
    } cases[] = {
        {"a task written", [] { BVObjectManager::clearTaskCaches(); }, false},
        {"a project written", [] { BVObjectManager::clearProjectCaches(); }, false},
        {"a category written", [] { BVObjectManager::clearCategoryCaches(); }, false},
        {"the database closed", [] { BVObjectManager::setUserBroker(nullptr); }, true},
    };
    std::atomic<int> readings {0};
    BVObjectManager::setBackgroundReadHookForTesting([&readings] { ++readings; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case takes the broker away, so each round sets it again. The copy held by the
        // test keeps it alive in the meantime.
        BVObjectManager::setUserBroker(broker);
        readings = 0;
        std::atomic<int> held {0}, ended {0};
        std::promise<void> released;
        BVObjectManager::setBackgroundStartHookForTesting(
            [&held, &ended, future = released.get_future().share()] {
                ++held;
                future.wait();
                ++ended;
            });
        BVObjectManager::readTodayListsAhead();
        // Waits until all three threads stand in the start hook. The change then meets readings
        // whose threads exist but which have not begun, the moment this test is about.
        while (held < 3)
            std::this_thread::yield();
        if (c.waitsForTheThreads) {
            // Released from elsewhere a little later: the close must still be waiting then.
            std::jthread releaser([&released] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                released.set_value();
            });
            c.change();
            // All three have left the hook by the time the close returns, so it did wait for them.
            EXPECT_EQ(ended, 3);
        } else {
            // These changes return while the threads are still held; waiting for them here would
            // block forever, as the release comes only on the next line.
            c.change();
            released.set_value();
        }
        BVObjectManager::joinTodayReadingsForTesting();
        // The threads ran to their end after the release, but the read hook was not reached: a
        // dropped reading stops before it reads.
        EXPECT_EQ(readings, 0);
    }
    BVObjectManager::setBackgroundStartHookForTesting({});
    BVObjectManager::setBackgroundReadHookForTesting({});
    BVObjectManager::setUserBroker(broker);
}

TEST_F(ObjectManagerTest, SidebarCountsAndChoiceSetsReadAheadAnswerOnlyWhileNoChangeCame)
{
    // The Inbox, Scratchboard and Someday counts, the project choice sets and the category choice
    // set, read on threads of their own at start, stand in for the first counts and sets on this
    // thread, and only when no change came after the reading began: every answer agrees with a
    // reading on this thread at that moment. What is asked for before its reading began is read
    // here, and that reading never runs.
    addTask(QStringLiteral("Idea"), BVTask::StatusInbox, 0);
    addTask(QStringLiteral("Call"), BVTask::StatusInbox, 0);
    addTask(QStringLiteral("Travel"), BVTask::StatusSomeday, 0);
    addTask(QStringLiteral("Scribble"), BVTask::StatusScratchboard, 0);
    int64_t inbox = 2;
    std::set<QString> plans, places;
    // A task put in the Inbox, a project and a category added.
    const auto change = [&] {
        // The names are numbered from what was added so far, so they stay unique over all the
        // cases. The expected counts and names are kept up to date along with the rows.
        addTask(QStringLiteral("Thought %1").arg(inbox), BVTask::StatusInbox, 0);
        ++inbox;
        const QString plan = QStringLiteral("Plan %1").arg(plans.size());
        addProject(plan);
        plans.insert(plan);
        const QString place = QStringLiteral("Place %1").arg(places.size());
        ASSERT_TRUE(BVObjectManager::addCategory(*BVCategory::newCategoryWithType(1, place, 3)));
        places.insert(place);
    };
    // Picks out the titles with a given beginning, which leaves aside the built-in entries and
    // compares only what the changes added.
    const auto titledIn = [](const std::shared_ptr<EXChoiceList>& set, const QString& prefix) {
        std::set<QString> found;
        for (int64_t i = 0; i < set->itemCount(); ++i)
            if (set->titleForItemAtIndex(i).startsWith(prefix))
                found.insert(set->titleForItemAtIndex(i));
        return found;
    };
    const auto plansIn = [&titledIn](const std::shared_ptr<EXChoiceList>& set) {
        return titledIn(set, QStringLiteral("Plan "));
    };
    const auto placesIn = [&titledIn](const std::shared_ptr<EXChoiceList>& set) {
        return titledIn(set, QStringLiteral("Place "));
    };
    enum class When { Never, Before, WhileReading, AskedBeforeReading };
    const struct {
        const char* name;
        When when;
        bool taken; // the answers came from the reading ahead, without a statement here
        // There are two readings, one for the three counts and one for the choice sets of projects
        // and categories together.
        int readings; // the readings that ran
    } cases[] = {
        {"no change", When::Never, true, 2},
        {"a change before the reading", When::Before, true, 2},
        {"a change while it runs", When::WhileReading, false, 2},
        {"asked before the reading began", When::AskedBeforeReading, false, 0},
    };
    const QString countSql = QStringLiteral("SELECT count(bv_oid) FROM bv_task WHERE bv_status");
    const QString projectSql = QStringLiteral(" FROM bv_project ");
    const QString categorySql = QStringLiteral(" FROM bv_category");
    QThreadPool* pool = QThreadPool::globalInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BVObjectManager::clearAllCaches();
        if (c.when == When::Before)
            change();
        // The readings, once done, hold their threads until released.
        std::atomic<int> readings {0};
        std::promise<void> reached, released;
        // Both threads stop in the hook after reading, and the second to arrive gives the signal.
        // The change then comes after both have read and before either can hand over its results.
        if (c.when == When::WhileReading)
            BVObjectManager::setBackgroundReadHookForTesting(
                [&readings, &reached, future = released.get_future().share()] {
                    if (++readings == 2)
                        reached.set_value();
                    future.wait();
                });
        else
            BVObjectManager::setBackgroundReadHookForTesting([&readings] { ++readings; });
        // The readings held back before they begin: the answers are asked for first.
        std::promise<void> unblock;
        // Keeps the readings from beginning until the answers below have been given, so each
        // answer has to be read on this thread.
        if (c.when == When::AskedBeforeReading)
            BVObjectManager::setBackgroundStartHookForTesting(
                [unblocked = unblock.get_future().share()] { unblocked.wait(); });
        BVObjectManager::countSidebarTasksAhead();
        BVObjectManager::readProjectChoiceSetsAhead();
        // Only these two cases may wait for the pool here. In the others a thread is still held by
        // a hook, and the wait would not end.
        if (c.when == When::Never || c.when == When::Before)
            pool->waitForDone(); // read and filed before they are asked for
        if (c.when == When::WhileReading) {
            reached.get_future().wait();
            change();
            released.set_value();
        }
        {
            SqlTrace trace(db.broker->session());
            EXPECT_EQ(placesIn(BVObjectManager::categoryChoiceSet()), places);
            EXPECT_EQ(trace.count(categorySql) == 0, c.taken);
        }
        {
            SqlTrace trace(db.broker->session());
            EXPECT_EQ(BVObjectManager::inboxItemCount(), inbox);
            EXPECT_EQ(BVObjectManager::somedayItemCount(), 1);
            EXPECT_EQ(BVObjectManager::scratchItemCount(), 1);
            // One statement for each of the three counts when nothing could be taken from the
            // reading ahead.
            EXPECT_EQ(trace.count(countSql), c.taken ? 0 : 3);
            EXPECT_EQ(plansIn(BVObjectManager::projectChoiceSet()), plans);
            EXPECT_EQ(plansIn(BVObjectManager::allProjectsChoiceSet()), plans);
            EXPECT_EQ(trace.count(projectSql) == 0, c.taken);
        }
        // Let go only after everything was answered here. The readings find themselves no longer
        // needed and do not run, which the expected number 0 confirms.
        if (c.when == When::AskedBeforeReading)
            unblock.set_value();
        // The hooks refer to the promises and the counter of this round, so the threads must be
        // finished before the hooks are emptied and the round ends.
        pool->waitForDone();
        EXPECT_EQ(readings.load(), c.readings);
        BVObjectManager::setBackgroundReadHookForTesting({});
        BVObjectManager::setBackgroundStartHookForTesting({});
        // Read afresh after a change, and in agreement.
        BVObjectManager::clearAllCaches();
        SqlTrace trace(db.broker->session());
        EXPECT_EQ(BVObjectManager::inboxItemCount(), inbox);
        EXPECT_EQ(trace.count(countSql), 1);
        EXPECT_EQ(plansIn(BVObjectManager::projectChoiceSet()), plans);
        EXPECT_GT(trace.count(projectSql), 0);
        EXPECT_EQ(placesIn(BVObjectManager::categoryChoiceSet()), places);
        EXPECT_GT(trace.count(categorySql), 0);
    }
}

TEST_F(ObjectManagerTest, StatusListsReadAheadAreTakenOnceAndOnlyWhileNoChangeCame)
{
    // The completed and Someday lists, every next task (Organize's and Today's "All") and the
    // tasks due today, tomorrow and later (Organize's dated columns), read on their own thread
    // stand in for the next reading of their list on this thread, once, and only when no change
    // came after the reading began: every list answered agrees with a reading on this thread at
    // that moment.
    const EXCalendar calendar = EXCalendar::currentCalendar();
    const int64_t miscellaneous = BVObjectManager::projectMiscellaneousId();
    // Three tasks of each kind, so the order within the lists is checked too. The dated ones lie
    // around the limits of the lists, from yesterday to a month ahead, at different hours of the
    // day.
    for (int i = 0; i < 3; ++i) {
        addTask(QStringLiteral("Done %1").arg(i), BVTask::StatusCompleted);
        addTask(QStringLiteral("Put off %1").arg(i), BVTask::StatusSomeday);
        addTask(QStringLiteral("Next %1").arg(i), BVTask::StatusActionable);
        for (int days : {-1, 0, 1, 2, 30})
            addTask(QStringLiteral("Due in %1 days, %2").arg(days).arg(i),
                    BVTask::StatusActionable, miscellaneous,
                    EXDateFactory::today(calendar).addDays(days).addSecs(3600 * (i + 9)));
    }
    // Reads directly through the broker, without the manager, and so gives the truth for the
    // moment it is called.
    const auto dueReading = [&](const QDateTime& from, const QDateTime& to) {
        return BVTask::listMyDueFromDate(*db.broker, from, to).value();
    };
    const QDateTime distantPast = QDateTime::fromSecsSinceEpoch(-62135596800LL, Qt::UTC);
    const QDateTime distantFuture = QDateTime::fromSecsSinceEpoch(64092211200LL, Qt::UTC);
    int n = 0;
    // Completing an open task changes the completed list. The other lists do not show the task
    // differently in the end, but their readings must be given up as well, as the cases expect the
    // same of all of them.
    const auto completeATask = [&] {
        auto task = addTask(QStringLiteral("Open %1").arg(n++), BVTask::StatusActionable);
        task->setStatus(BVTask::StatusCompleted);
        ASSERT_TRUE(BVObjectManager::saveTask(*task));
    };
    const auto writeAProjectElsewhere = [&] {
        auto project = BVObjectManager::newProject();
        project->setName(QStringLiteral("Synced %1").arg(n++));
        ASSERT_TRUE(db.broker->persistObject(*project));
        BVObjectManager::clearProjectCaches();
    };
    const auto reading = [&](int64_t status) {
        return BVTask::listWithStatus(*db.broker, status).value();
    };
    using Ids = std::vector<int64_t>;
    // Each entry names how a list is read ahead, how the manager hands it out and how it is read
    // directly, so one loop can test them all in the same way.
    const struct {
        const char* name;
        std::function<void(std::function<void(bool)>)> readAhead;
        std::function<Ids()> take;    // the manager's answer
        std::function<Ids()> reading; // a reading of the same list on this thread
        QString statement;            // the one that reads it
        std::function<void()> more;   // checks of the other lists read with it
    } lists[] = {
        {"the completed list",
         [](auto done) {
             BVObjectManager::listTasksWithStatusesInBackground(
                 {BVTask::StatusCompleted, BVTask::StatusSomeday}, done);
         },
         [] { return BVObjectManager::tasksWithStatus(BVTask::StatusCompleted).taskIds(); },
         [&] { return reading(BVTask::StatusCompleted); },
         QStringLiteral("SELECT bv_oid FROM bv_task WHERE bv_status = ? ORDER BY "
                        "bv_status_changed DESC"),
         [&] {
             EXPECT_EQ(BVObjectManager::tasksWithStatus(BVTask::StatusSomeday).taskIds(),
                       reading(BVTask::StatusSomeday));
         }},
        {"every next task", [](auto done) { BVObjectManager::listAllNextTasksInBackground(done); },
         [] { return BVObjectManager::allNextTasks().taskIds(); },
         [&] {
             // The largest number lifts the limit per project, so that the direct reading returns
             // every next task like the list it is compared with.
             return BVTask::listMyNextPerProject(*db.broker, std::numeric_limits<int64_t>::max())
                 .value();
         },
         QStringLiteral("SELECT task.bv_oid, task.bv_flagged, project.bv_oid FROM bv_task AS "
                        "task INNER JOIN bv_project as project ON project.bv_oid = "
                        "task.bv_project_ref WHERE task.bv_status >= 2 AND task.bv_status < 4 "
                        "AND task.bv_due == 0 AND project.bv_status = 1 ORDER BY "
                        "project.bv_sequence, task.bv_sequence"),
         [] {}},
        {"the tasks due after tomorrow",
         [](auto done) { BVObjectManager::listMyDueByDayTasksInBackground(done); },
         [] { return BVObjectManager::myDueTasksAfterTomorrow().taskIds(); },
         [&] { return dueReading(EXDateFactory::endOfTomorrow(calendar), distantFuture); },
         QStringLiteral("SELECT task.bv_oid FROM bv_task AS task INNER JOIN bv_project AS "
                        "project ON project.bv_oid = task.bv_project_ref WHERE task.bv_due != 0 "
                        "AND task.bv_status >= 2 AND task.bv_status < 4 AND task.bv_due >= ? AND "
                        "task.bv_due <= ? AND project.bv_status = 1 ORDER BY task.bv_due, "
                        "task.bv_priority, task.bv_oid"),
         [&] {
             EXPECT_EQ(BVObjectManager::myDueTodayTasks().taskIds(),
                       dueReading(distantPast, EXDateFactory::endOfToday(calendar)));
             EXPECT_EQ(BVObjectManager::myDueTomorrowTasks().taskIds(),
                       dueReading(EXDateFactory::startOfTomorrow(calendar),
                                  EXDateFactory::endOfTomorrow(calendar)));
         }},
        {"the tasks due in the next days (the Calendar's grid)",
         [&](auto done) {
             BVObjectManager::listMyDueTasksFromInBackground(
                 EXDateFactory::today(calendar), EXDateFactory::today(calendar).addDays(7), done);
         },
         [&] {
             return BVObjectManager::myDueTasksFrom(EXDateFactory::today(calendar),
                                                    EXDateFactory::today(calendar).addDays(7))
                 .taskIds();
         },
         [&] {
             // The range given starts with today, but the list answers only what is due after the
             // end of today, up to the end of the last day. The direct reading uses those limits.
             return dueReading(EXDateFactory::endOfToday(calendar),
                               EXDateFactory::endOfDate(
                                   EXDateFactory::today(calendar).addDays(7), calendar));
         },
         QStringLiteral("SELECT task.bv_oid FROM bv_task AS task INNER JOIN bv_project AS "
                        "project ON project.bv_oid = task.bv_project_ref WHERE task.bv_due != 0 "
                        "AND task.bv_status >= 2 AND task.bv_status < 4 AND task.bv_due >= ? AND "
                        "task.bv_due <= ? AND project.bv_status = 1 ORDER BY task.bv_due, "
                        "task.bv_priority, task.bv_oid"),
         [] {}},
    };
    // Unlike a change before or during the reading, one after it finds the lists already kept. The
    // reading then reports success, and still the list may not be used.
    enum class When { Never, Before, During, AfterKept };
    const struct {
        const char* name;
        When when;
        std::function<void()> change;
        bool kept;  // the lists were kept when they came
        bool taken; // the first reading after took the list instead of the statement
    } cases[] = {
        {"no change", When::Never, nullptr, true, true},
        {"a task completed before the reading", When::Before, completeATask, true, true},
        {"a task completed while it runs", When::During, completeATask, false, false},
        {"a project written elsewhere while it runs", When::During, writeAProjectElsewhere,
         false, false},
        {"a task completed after the lists were kept", When::AfterKept, completeATask, true,
         false},
        {"a project written elsewhere after they were kept", When::AfterKept,
         writeAProjectElsewhere, true, false},
    };
    for (const auto& list : lists) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(list.name) + ", " + c.name);
            BVObjectManager::clearAllCaches();
            if (c.when == When::Before)
                c.change();
            const std::optional<bool> kept = backgroundReadAround(
                list.readAhead, c.when == When::During ? c.change : nullptr);
            ASSERT_TRUE(kept.has_value());
            EXPECT_EQ(*kept, c.kept);
            if (c.when == When::AfterKept)
                c.change();
            SqlTrace trace(db.broker->session());
            const Ids answered = list.take();
            // Compares the whole text, since several statements here share long parts, and a
            // fragment would count other lists as well.
            EXPECT_EQ(trace.countExact(list.statement), c.taken ? 0 : 1);
            // The direct reading below runs the very same statement, so the count was checked
            // before it and is started again after it.
            trace.clear();
            EXPECT_EQ(answered, list.reading());
            // Takes the lists that were read together with this one, and checks that they are
            // right as well.
            list.more();
            // Taken once: the next reading of the same list runs the statement.
            trace.clear();
            EXPECT_EQ(list.take(), list.reading());
            EXPECT_EQ(trace.countExact(list.statement), 2) << "the manager's reading and the check's";
        }
    }
}

TEST_F(ObjectManagerTest, TasksReadAheadAreHandedOutOnceAndOnlyWhileNoChangeCame)
{
    // The tasks of a month read on their own thread (the Calendar's first look), or kept by a
    // screen for its rows, stand in for loading them on this thread: each once, and none once a
    // change came, so that no two callers share an object and none gets a task older than the
    // database.
    const EXCalendar calendar = EXCalendar::currentCalendar();
    const int64_t miscellaneous = BVObjectManager::projectMiscellaneousId();
    const QDateTime today = EXDateFactory::today(calendar);
    std::vector<int64_t> ids;
    // Days 0, 1 and 3 lie within the range that is read ahead below, from yesterday to five days
    // on. The undated task does not, so it has to be loaded in each case.
    for (int days : {0, 1, 3})
        ids.push_back(addTask(QStringLiteral("Due in %1 days").arg(days),
                              BVTask::StatusActionable, miscellaneous, today.addDays(days))
                          ->oid());
    const int64_t undated = addTask(QStringLiteral("Undated"), BVTask::StatusActionable)->oid();
    // Saves the task even when an earlier case has already given it this name. It is the save that
    // counts as the change.
    const auto renameTheFirst = [&] {
        auto task = BVObjectManager::taskWithId(ids.front());
        task->setName(QStringLiteral("Renamed"));
        ASSERT_TRUE(BVObjectManager::saveTask(*task));
    };
    const auto writeAProjectElsewhere = [&] {
        auto project = BVObjectManager::newProject();
        // The name needs no number, because just one of the cases stores this project.
        project->setName(QStringLiteral("Synced"));
        ASSERT_TRUE(db.broker->persistObject(*project));
        BVObjectManager::clearProjectCaches();
    };
    const auto readAhead = [&](std::function<void(bool)> done) {
        BVObjectManager::listMyDueTasksFromInBackground(today.addDays(-1), today.addDays(5),
                                                        std::move(done));
    };
    // Loads the tasks here and hands them over for later use, as a screen does with its rows. It
    // answers at once, so the wait for the outcome ends immediately.
    const auto keptByAScreen = [&](std::function<void(bool)> done) {
        BVObjectManager::keepTasksForRows(BVObjectManager::tasksWithIds(ids));
        done(true);
    };
    enum class When { Never, During, AfterKept };
    const struct {
        const char* name;
        std::function<void(std::function<void(bool)>)> keep;
        When when;
        std::function<void()> change;
        bool handedOut; // the first asking got the kept tasks, without a statement
    } cases[] = {
        {"read ahead, no change", readAhead, When::Never, nullptr, true},
        {"read ahead, a task renamed while it runs", readAhead, When::During, renameTheFirst,
         false},
        {"read ahead, a project written elsewhere while it runs", readAhead, When::During,
         writeAProjectElsewhere, false},
        {"read ahead, a task renamed after they were kept", readAhead, When::AfterKept,
         renameTheFirst, false},
        {"kept by a screen, no change", keptByAScreen, When::Never, nullptr, true},
        {"kept by a screen, a task renamed after", keptByAScreen, When::AfterKept,
         renameTheFirst, false},
    };
    const QString load = QStringLiteral("FROM bv_task WHERE bv_oid IN (");
    const QString loadOne = QStringLiteral("FROM bv_task WHERE bv_oid = ?");
    const auto names = [](const std::vector<std::shared_ptr<BVTask>>& tasks) {
        QStringList found;
        for (const auto& task : tasks)
            found.append(task ? task->name() : QStringLiteral("(none)"));
        return found;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BVObjectManager::clearAllCaches();
        const std::optional<bool> kept
            = backgroundReadAround(c.keep, c.when == When::During ? c.change : nullptr);
        ASSERT_TRUE(kept.has_value());
        if (c.when == When::AfterKept)
            c.change();
        // Asked for with a task that was not kept: only that one is loaded, and the order holds.
        std::vector<int64_t> asked = {ids[2], undated, ids[0]};
        // Loaded directly and before the trace starts, so it adds nothing to the statements
        // counted below and shows the names as stored now.
        const QStringList expected = names(BVTask::loadTasks(*db.broker, asked).value());
        SqlTrace trace(db.broker->session());
        const auto answered = BVObjectManager::tasksWithIds(asked);
        const auto single = BVObjectManager::taskWithId(ids[1]);
        // Checked before the comparison of names further down, which loads the same task once more
        // with this statement.
        EXPECT_EQ(trace.count(loadOne), c.handedOut ? 0 : 1);
        EXPECT_EQ(names(answered), expected);
        ASSERT_TRUE(single);
        EXPECT_EQ(single->name(), BVObjectManager::taskWithId(ids[1])->name());
        if (c.handedOut) {
            EXPECT_EQ(trace.count(load), 1) << "the task that was not kept";
            // Handed out once: asking again loads them, as new objects.
            trace.clear();
            const auto again = BVObjectManager::tasksWithIds(asked);
            EXPECT_EQ(trace.count(load), 1);
            EXPECT_EQ(names(again), expected);
            // The first objects are still held here, so their addresses cannot have been used
            // again; a different pointer really means a different object.
            for (size_t i = 0; i < again.size(); ++i)
                EXPECT_NE(again[i], answered[i]);
        }
    }
}
