/*
 * Checks how a task gains, keeps and loses its position among the tasks of its project, along with
 * defaults, the overdue rule, merging, loading and the full-text rebuild. The first tests work on
 * tasks in memory only. The rest save through the fixture's broker and read the stored rows back,
 * because placing one task also shifts rows of others. Statuses 2 to 5 of a project share one
 * ordering. A change of status or project can reset the position to 0, so test data has to set the
 * position after both, and the next save then chooses a new place.
 */
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"

#include "LogCapture.h"
#include "TaskFixture.h"

#include <vector>

// A position survives as long as the task stays in its ordering: 2 -> 5 keeps 7 because both
// statuses lie in the shared range 2 to 5, while 2 -> 9 and 4 -> 6 leave it and reset to 0.
// Setting the same status again, as in 9 -> 9, also keeps it.
TEST(Task, StatusAndProjectChangesKeepOrDropThePosition)
{
    const struct {
        int64_t from, to;
        bool keeps;
    } cases[] = {
        {2, 4, true}, {2, 5, true}, {3, 2, true}, {9, 9, true}, {0, 0, true},
        {2, 1, false}, {2, 9, false}, {9, 2, false}, {4, 6, false}, {-1, 0, false},
    };
    for (const auto& c : cases) {
        BVTask task;
        task.setStatus(c.from);
        // The position has to follow the first setStatus: a new task has status 2, so moving it to
        // 9 would already reset a position set earlier, and the second call would have nothing
        // left to keep or drop.
        task.setSequence(7);
        // Clears the stamp left by the first setStatus, so that a valid date afterwards can only
        // come from the second call, even where the status does not change.
        task.setStatusChanged(QDateTime());
        task.setStatus(c.to);
        EXPECT_EQ(task.sequence(), c.keeps ? 7 : 0) << c.from << " -> " << c.to;
        EXPECT_TRUE(task.statusChanged().isValid()) << "every call stamps the change";
    }
    BVTask task;
    task.setProjectRef(3);
    task.setSequence(4);
    // Setting the project it already has counts as no change and keeps position 4; only the real
    // change from 3 to 5 resets it.
    task.setProjectRef(3);
    EXPECT_EQ(task.sequence(), 4);
    task.setProjectRef(5);
    EXPECT_EQ(task.sequence(), 0);
}

// The main sequence covers statuses 2 to 5. The wider membership adds only 9, the checklist items,
// which are ordered among themselves. Statuses -1, 0, 1 and 6 belong to neither.
TEST(Task, DefaultsAndSequenceMembership)
{
    BVTask task;
    EXPECT_EQ(task.priority(), 2);
    EXPECT_EQ(task.status(), 2);
    EXPECT_EQ(task.sequence(), 0);
    EXPECT_FALSE(task.flagged());
    EXPECT_TRUE(task.supportsAutoSyncing());
    for (int64_t status : {-1, 0, 1, 2, 3, 4, 5, 6, 9}) {
        task.setStatus(status);
        EXPECT_EQ(task.partOfMainSequence(), status >= 2 && status <= 5) << status;
        EXPECT_EQ(task.partOfSequence(), (status >= 2 && status <= 5) || status == 9) << status;
    }
}

// The comparison is strict and works by day: one second before the start of today is overdue, the
// start itself and 23 hours later are not. Status 4 is not overdue even with yesterday's date, and
// neither is a task without a due date.
TEST(Task, OverdueMeansOpenAndDueBeforeTheStartOfToday)
{
    const EXCalendar calendar = EXCalendar::currentCalendar();
    const QDateTime startOfToday = EXDateFactory::startOfToday(calendar);
    const struct {
        int64_t status;
        QDateTime due;
        bool overdue;
    } cases[] = {
        {2, startOfToday.addSecs(-1), true},
        {3, startOfToday.addDays(-30), true},
        {2, startOfToday, false},
        {2, startOfToday.addSecs(23 * 3600), false},
        {4, startOfToday.addDays(-1), false},
        {2, QDateTime(), false},
    };
    for (const auto& c : cases) {
        BVTask task;
        task.setStatus(c.status);
        task.setDue(c.due);
        EXPECT_EQ(task.isOverdue(calendar), c.overdue) << c.status << " " << qPrintable(c.due.toString());
    }
}

// The whole merge hangs on one comparison of modification times. With equal times nothing is taken
// and the name stays "mine"; once the other copy is one second later, its values replace these,
// apart from the master id.
TEST(Task, MergeTakesEveryFieldOnlyFromALaterCopy)
{
    BVTask mine, theirs;
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1400000000, Qt::UTC);
    mine.setName("mine");
    mine.setModified(when);
    mine.setMasterId(5);
    theirs.setName("theirs");
    theirs.setStatus(4);
    theirs.setNotes("notes");
    theirs.setFlagged(true);
    theirs.setProjectRef(9);
    // Set after setProjectRef(9), which would otherwise reset the position to 0 and leave nothing
    // to show that the merge carries it over.
    theirs.setSequence(3);
    theirs.setMasterId(6);
    theirs.setModified(when);
    mine.mergeValuesWithObject(theirs);
    EXPECT_EQ(mine.name(), "mine");

    theirs.setModified(when.addSecs(1));
    mine.mergeValuesWithObject(theirs);
    EXPECT_EQ(mine.name(), "theirs");
    EXPECT_EQ(mine.status(), 4);
    EXPECT_EQ(mine.notes(), "notes");
    EXPECT_TRUE(mine.flagged());
    EXPECT_EQ(mine.projectRef(), 9);
    EXPECT_EQ(mine.sequence(), 3) << "stored directly, not reset by the project change";
    EXPECT_EQ(mine.modified(), theirs.modified());
    EXPECT_EQ(mine.masterId(), 5) << "the master id is never merged";
}

TEST_F(TaskTest, SavingPlacesUndatedTasksAtTheEndOfTheirGroup)
{
    // These three rows fix where each ordering ends: 7 for the main statuses of project 1, 50 for
    // those of project 2 and 3 for the checklist items of project 1. A new task gets the largest
    // position of its own ordering plus one, so 7 gives 8 and 3 gives 4.
    addTask("a", 2, 1, QDateTime(), 7);
    addTask("other project", 2, 2, QDateTime(), 50);
    addTask("checklist", 9, 1, QDateTime(), 3);

    auto actionable = addTask("new", 2);
    EXPECT_EQ(storedSequence(actionable), 8);
    auto completed = addTask("done", 4);
    EXPECT_EQ(storedSequence(completed), 9) << "statuses 2 to 5 share one ordering";
    auto item = addTask("item", 9);
    EXPECT_EQ(storedSequence(item), 4) << "checklist items count among themselves";
    auto inbox = addTask("inbox", 0);
    EXPECT_EQ(storedSequence(inbox), 0);
    // Position 5 is passed in on purpose: saving a dated task discards even a position set by hand
    // and stores 0.
    auto dated = addTask("dated", 2, 1, QDateTime::currentDateTimeUtc(), 5);
    EXPECT_EQ(storedSequence(dated), 0) << "a dated task is never placed";
    // Project 3 has no tasks yet, so the largest position counts as 0 and the first task gets 1.
    auto first = addTask("first of its project", 2, 3);
    EXPECT_EQ(storedSequence(first), 1);

    // Changing project drops the position, and the next save places it anew.
    actionable->setProjectRef(2);
    // The change of project has set the position to 0 in memory, which makes this save look for
    // the end of project 2: 50 is the largest there, so 51 is stored.
    ASSERT_TRUE(broker->saveObject(*actionable));
    EXPECT_EQ(storedSequence(actionable), 51);
}

TEST_F(TaskTest, APlacementThatCannotReadPositionsAbandonsTheWriteButLeavesTheTransaction)
{
    ASSERT_TRUE(broker->beginTransaction());
    // Takes the table away inside the open transaction, so the search for the largest position
    // fails before any row can be written. Because the rename belongs to the transaction, the
    // rollback at the end also brings the table back for the final count.
    exec("ALTER TABLE bv_task RENAME TO bv_task_away");
    BVTask task;
    task.setName("cannot place");
    LogCapture log;
    EXPECT_FALSE(broker->persistObject(task));
    // The failed save must leave the count at 1. If it rolled back by itself, work that the caller
    // had already done in the same transaction would be lost without the caller having asked for
    // it.
    EXPECT_EQ(broker->transactionCount(), 1) << "the caller decides about its transaction";
    EXPECT_TRUE(EXPersistenceManager::transactionOpen());
    broker->rollbackTransaction();
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_task"), 0) << "the rename was rolled back";
}

// Placing behind a task takes its position plus one and first moves up every row of that project's
// ordering from there on. Behind p2 at 4 the new task gets 5, so p3 goes from 5 to 6 and p4 from 6
// to 7, while p1 at 3 stays. Statuses 3 and 4 move along because they share the ordering with
// status 2.
TEST_F(TaskTest, PlacingBehindAnotherTaskMakesRoomInItsGroup)
{
    auto p1 = addTask("p1", 2, 1, QDateTime(), 3);
    auto p2 = addTask("p2", 2, 1, QDateTime(), 4);
    auto p3 = addTask("p3", 3, 1, QDateTime(), 5);
    auto p4 = addTask("p4", 4, 1, QDateTime(), 6);
    // Has the very position where the gap opens, but in project 2, so a shift that forgot to check
    // the project would move it to 6.
    auto elsewhere = addTask("elsewhere", 2, 2, QDateTime(), 5);

    BVTask behind;
    behind.setName("behind p2");
    behind.setProjectRef(1);
    ASSERT_TRUE(behind.makePersistentAfterTaskWithId(*broker, p2->oid()));
    EXPECT_EQ(storedSequence(behind.oid()), 5);
    EXPECT_EQ(storedSequence(p1), 3);
    EXPECT_EQ(storedSequence(p3), 6);
    EXPECT_EQ(storedSequence(p4), 7);
    EXPECT_EQ(storedSequence(elsewhere), 5) << "other projects are untouched";

    BVTask front;
    front.setProjectRef(1);
    // Predecessor 0 asks for the first place. The task gets 1, and as p1 is still at 3 afterwards,
    // no gap was opened at 1, which would have pushed it to 4.
    ASSERT_TRUE(front.makePersistentAfterTaskWithId(*broker, 0));
    EXPECT_EQ(front.sequence(), 1);
    EXPECT_EQ(storedSequence(p1), 3) << "placing first shifts nothing";

    BVTask kept;
    kept.setSequence(42);
    // With -1 no place is requested: the task is saved with the position it already carries.
    ASSERT_TRUE(kept.makePersistentAfterTaskWithId(*broker, -1));
    EXPECT_EQ(kept.sequence(), 42);

    BVTask inbox;
    inbox.setStatus(0);
    // Status 0 belongs to no ordering, so the valid predecessor is ignored and the position stays
    // 0.
    ASSERT_TRUE(inbox.makePersistentAfterTaskWithId(*broker, p2->oid()));
    EXPECT_EQ(inbox.sequence(), 0);

    p1->setMasterId(77);
    // The position in this object is still the stored one, 3, since no gap so far reached p1.
    // Saving it therefore writes the master id without disturbing the order.
    ASSERT_TRUE(broker->saveObject(*p1));
    BVTask synced;
    synced.setProjectRef(1);
    // Finds p1 at 3 through its master id and takes 4, which moves p2 to 5, the task behind it to
    // 6, p3 to 7 and p4 to 8.
    ASSERT_TRUE(synced.makePersistentAfterTaskWithMasterId(*broker, 77));
    EXPECT_EQ(synced.sequence(), 4);
    EXPECT_EQ(storedSequence(p2), 5);

    // The object still holds the position it was created with, 6, although its row has been
    // shifted to 8 by now. The move has to go by p1's stored position, 3, and so puts the task at
    // 4.
    ASSERT_TRUE(p4->moveBehindTaskWithId(*broker, p1->oid()));
    EXPECT_EQ(storedSequence(p4), 4);
}

// A sync receiving tasks places each behind its predecessor's master id, remembering what it
// placed: the same script of batches, played once without and once with the memo on projects of
// their own, stores the same positions. The script places at the end of an order, in the middle
// (rows move), behind a task of another group, dated and first; between two batches another
// connection adds a task at the end of a project, which a memo kept across would not know.
TEST_F(TaskTest, PlacingBehindMasterIdsWithAMemoStoresWhatPlacingWithoutOneStores)
{
    struct Received {
        int64_t masterId, project, status;
        bool dated;
        int64_t previous; // master id, 0 for first
    };
    // In project 1, m1, m3, m4 and m6 first line up at 1, 2, 3 and 4. Then m7 goes behind m3 and
    // takes 3, which pushes m4 to 4 and m6 to 5, and m8 behind m6 gets 6. Predecessor 90 is the
    // checklist item of another ordering, and 404 is a master id that no task has.
    const std::vector<std::vector<Received>> batches = {
        {{1, 1, 2, false, 0}, {2, 2, 2, false, 0}, {3, 1, 3, false, 1}, {4, 1, 2, false, 3},
         {5, 2, 2, false, 2}},
        {{6, 1, 2, false, 4}, {7, 1, 2, false, 3}, {8, 1, 2, false, 6}, {9, 2, 2, true, 5},
         {10, 1, 2, false, 90}, {11, 1, 4, false, 90}, {12, 2, 2, false, 5}},
        {{13, 2, 2, false, 12}, {14, 2, 3, false, 13}, {15, 1, 2, false, 404}},
    };
    // One pass on projects base + 1 and base + 2, master ids offset by `base`; answers each
    // task's project (as 1 or 2), status and position by its master id (less the offset).
    const auto play = [&](int64_t base, bool memoized) {
        auto checklist = addTask("checklist", BVTask::StatusChecklistItem, base + 1, QDateTime(), 3);
        checklist->setMasterId(base + 90);
        EXPECT_TRUE(broker->saveObject(*checklist));
        auto other = db.newBroker();
        BVTask::PlacementMemo memo;
        for (size_t b = 0; b < batches.size(); ++b) {
            // The other broker writes while this one has no transaction open. Project 2 then holds
            // m2, m5 and m12 at 1, 2 and 3, so position 4 is its end.
            if (b == 2) {
                BVTask foreign;
                foreign.setName("added elsewhere");
                foreign.setProjectRef(base + 2);
                foreign.setSequence(4);
                EXPECT_TRUE(other->persistObject(foreign));
            }
            EXPECT_TRUE(broker->beginTransaction());
            if (memoized) {
                // Has to come before the first placement of the batch, as the memo outlives the
                // batches and may describe rows that have changed since. It answers true in the
                // third batch too, right after the foreign write, so the result does not tell
                // whether the memo was kept.
                EXPECT_TRUE(memo.keepUnlessOthersWrote(*broker));
            }
            for (const Received& r : batches[b]) {
                BVTask task;
                // The name leaves out the offset while the master id includes it: both passes can
                // then live in one table without meeting, and their rows still compare equal as
                // text.
                task.setName(QStringLiteral("m%1").arg(r.masterId));
                task.setMasterId(base + r.masterId);
                task.setStatus(r.status);
                task.setProjectRef(base + r.project);
                if (r.dated)
                    task.setDue(QDateTime(QDate(2026, 12, 24), QTime(9, 0), Qt::UTC));
                // 0 must stay 0 to mean the first place. With the offset added it would become 100
                // or 200, a master id that no task has.
                const int64_t previous = r.previous > 0 ? base + r.previous : 0;
                EXPECT_TRUE(memoized ? task.makePersistentAfterTaskWithMasterId(*broker, previous,
                                                                                memo)
                                     : task.makePersistentAfterTaskWithMasterId(*broker, previous));
            }
            EXPECT_TRUE(broker->commitTransaction());
        }
        QStringList rows;
        auto statement = broker->createStatement();
        // Turns each row into one string, for example "m13 2 2 4" for the name, project, status
        // and position. Sorting by name gives both passes the same row order whatever their object
        // ids.
        EXPECT_TRUE(statement->prepareAndExecute(
            QStringLiteral("SELECT bv_name || ' ' || (bv_project_ref - %1) || ' ' || bv_status || "
                           "' ' || bv_sequence FROM bv_task WHERE bv_project_ref > %1 AND "
                           "bv_project_ref <= %1 + 2 ORDER BY bv_name")
                .arg(base)));
        while (statement->nextResult())
            rows.append(statement->readString());
        return rows;
    };
    const QStringList plain = play(100, false);
    const QStringList memoized = play(200, true);
    EXPECT_EQ(memoized.join(", ").toStdString(), plain.join(", ").toStdString());
    // The script did what it says: m13 went where the other connection's task stood, which
    // moved up (and once more for m14).
    EXPECT_TRUE(plain.contains("m13 2 2 4")) << plain.join(", ").toStdString();
    EXPECT_TRUE(plain.contains("added elsewhere 2 2 6")) << plain.join(", ").toStdString();
}

// A gap shifts every row of the project's group at or after its place, whatever the row's date:
// a dated row written with a position (by hand, or by an older version), one without any date
// value at all and one dated before 1970 move like the undated ones. Other groups and projects
// stay, and only the shifted rows are stamped as changed.
TEST_F(TaskTest, AGapShiftsTheWholeGroupFromItsPlaceDatedRowsIncluded)
{
    const struct {
        const char* name;
        int64_t project, status;
        const char* due; // as stored
        int64_t sequence;
    } rows[] = {
        {"a", 1, 2, "0", 1},      {"b", 1, 3, "0", 2},   {"c", 1, 4, "0", 2},
        {"d", 1, 5, "0", 3},      {"e", 1, 2, "86400", 4}, {"f", 1, 3, "NULL", 5},
        {"g", 1, 2, "-86400", 0}, {"h", 1, 1, "0", 2},   {"i", 1, 9, "0", 3},
        {"j", 2, 2, "0", 2},      {"k", 1, 4, "86400", 0},
    };
    std::vector<int64_t> ids;
    for (const auto& row : rows) {
        ids.push_back(addTask(QString::fromLatin1(row.name), row.status, row.project)->oid());
        // Date and position are written directly because saving would set the position of a dated
        // task to 0. Clearing the local modification date makes any later stamp visible.
        exec(QStringLiteral("UPDATE bv_task SET bv_due = %1, bv_sequence = %2, "
                            "bv_modified_locally = 0 WHERE bv_oid = %3")
                 .arg(QLatin1String(row.due))
                 .arg(row.sequence)
                 .arg(ids.back()));
    }
    // The status only selects the ordering, so 2, 3 and 5 all reach the same rows. From place 4 by
    // two, e goes from 4 to 6 and f from 5 to 7. Rows h and i keep their places in those cases
    // because statuses 1 and 9 are counted separately, and j because it is in project 2.
    const struct {
        const char* label;
        int64_t gap, project, status, place;
        std::vector<int64_t> expected; // a to k
    } cases[] = {
        {"main group from 2", 1, 1, 2, 2, {1, 3, 3, 4, 5, 6, 0, 2, 3, 2, 0}},
        {"main group from 4, by two", 2, 1, 5, 4, {1, 2, 2, 3, 6, 7, 0, 2, 3, 2, 0}},
        {"a group of its own", 1, 1, 1, 1, {1, 2, 2, 3, 4, 5, 0, 3, 3, 2, 0}},
        {"checklist items", 1, 1, 9, 3, {1, 2, 2, 3, 4, 5, 0, 2, 4, 2, 0}},
        {"from 0: the dated ones at 0 too", 1, 1, 3, 0, {2, 3, 3, 4, 5, 6, 1, 2, 3, 2, 1}},
        {"another project", 1, 2, 4, 1, {1, 2, 2, 3, 4, 5, 0, 2, 3, 3, 0}},
        {"past the end", 1, 1, 2, 6, {1, 2, 2, 3, 4, 5, 0, 2, 3, 2, 0}},
        {"at the last place", 1, 1, 2, 5, {1, 2, 2, 3, 4, 6, 0, 2, 3, 2, 0}},
        {"a group of its own, at its last place", 1, 1, 1, 2, {1, 2, 2, 3, 4, 5, 0, 3, 3, 2, 0}},
        {"a group of its own, past its end", 1, 1, 1, 3, {1, 2, 2, 3, 4, 5, 0, 2, 3, 2, 0}},
    };
    for (const auto& c : cases) {
        // Each case runs in a transaction that is rolled back, so all of them start from the same
        // positions and cleared stamps.
        ASSERT_TRUE(broker->beginTransaction());
        ASSERT_TRUE(BVTask::insertGap(*broker, c.gap, c.project, c.status, c.place)) << c.label;
        for (size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(storedSequence(ids[i]), c.expected[i]) << c.label << ", " << rows[i].name;
            const bool stamped = scalar(QStringLiteral("SELECT bv_modified_locally != 0 FROM "
                                                       "bv_task WHERE bv_oid = %1")
                                            .arg(ids[i]));
            // A row is stamped exactly when its position changed. A gap past the end must
            // therefore leave every row unstamped.
            EXPECT_EQ(stamped, c.expected[i] != rows[i].sequence) << c.label << ", "
                                                                   << rows[i].name;
        }
        broker->rollbackTransaction();
    }
    // The largest position of a group counts the same rows.
    const struct {
        // Project 2 asked with status 3 finds j, which has status 2, and answers 2. Without any
        // row in the ordering the answer is 0, as for status 6 or project 3.
        int64_t project, status, expected;
    } maxima[] = {{1, 2, 5}, {1, 4, 5}, {1, 1, 2}, {1, 9, 3}, {1, 6, 0}, {2, 3, 2}, {3, 2, 0}};
    for (const auto& m : maxima)
        EXPECT_EQ(BVTask::maxSequenceWithProject(*broker, m.project, m.status), m.expected)
            << "project " << m.project << ", status " << m.status;
}

// A task said to stand directly behind another keeps every order when moved behind it; the
// cases around it (a shared position, a gap, another project, group or a date) are not said to.
TEST_F(TaskTest, ATaskStandingDirectlyBehindItsPredecessorMovesNothing)
{
    const QDateTime someDay = QDateTime::fromSecsSinceEpoch(1500000000, Qt::UTC);
    struct Case {
        const char* name;
        int64_t predecessorSequence;
        int64_t predecessorStatus;
        int64_t sequence;
        int64_t project;
        bool dated;
        int64_t otherSequence; // another task of project 1, status 2 (0: none)
        bool expected;
    };
    // The position must be the predecessor's plus one, in the same project and ordering, undated
    // and not shared. With the predecessor at 1 and the task at 2, another task at 2 makes the
    // answer false, while another one at 1 does not matter, since it shares only the predecessor's
    // place.
    const Case cases[] = {
        {"right behind", 1, 2, 2, 1, false, 3, true},
        {"right behind, another group status", 1, 4, 2, 1, false, 0, true},
        {"a gap between", 1, 2, 3, 1, false, 0, false},
        {"another task shares the position", 1, 2, 2, 1, false, 2, false},
        {"a tie with the predecessor only", 1, 2, 2, 1, false, 1, true},
        {"in front of it", 3, 2, 2, 1, false, 0, false},
        {"another project", 1, 2, 2, 2, false, 0, false},
        {"the predecessor in another status group", 1, 6, 2, 1, false, 0, false},
        {"dated", 1, 2, 2, 1, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM bv_task");
        auto predecessor = addTask("before", c.predecessorStatus, 1, QDateTime(),
                                   c.predecessorSequence);
        auto task = addTask("task", 2, c.project, c.dated ? someDay : QDateTime(), c.sequence);
        // 0 has to be skipped here, because addTask would take it as a request to choose a
        // position and would add a task that the case does not have.
        if (c.otherSequence > 0)
            addTask("other", 2, 1, QDateTime(), c.otherSequence);
        // Confirms the setup before anything is judged: the save kept the given position, or set
        // it to 0 for the dated task.
        ASSERT_EQ(task->sequence(), c.dated ? 0 : c.sequence);
        // Compares names in order instead of positions, since a move may renumber the rows behind
        // it without changing who follows whom. Creation time and object id settle shared
        // positions.
        const auto order = [&] {
            QStringList names;
            EXStatement rows(broker->connection());
            EXPECT_TRUE(rows.prepareSQL("SELECT bv_name FROM bv_task WHERE bv_sequence > 0 "
                                        "ORDER BY bv_project_ref, bv_status = 6, bv_sequence, "
                                        "bv_created, bv_oid"));
            rows.executeForEachRow([&](EXStatement& row) { names << row.readString(); });
            return names;
        };
        const QStringList before = order();
        EXPECT_EQ(task->standsDirectlyBehind(*broker, *predecessor), c.expected);
        // The server's order call asks the stored rows first, without loading the tasks.
        EXPECT_EQ(BVTask::storedStandsDirectlyBehind(*broker, task->oid(), predecessor->oid()),
                  std::optional<bool>(c.expected))
            << "from the rows";
        // No answer differs from false here: false says that both rows were found and do not stand
        // that way.
        EXPECT_EQ(BVTask::storedStandsDirectlyBehind(*broker, task->oid(), 1 << 30), std::nullopt)
            << "a missing predecessor: the caller loads and decides";
        if (c.expected) {
            ASSERT_TRUE(task->moveBehindTaskWithId(*broker, predecessor->oid()));
            EXPECT_EQ(order(), before);
        }
    }
}

// Uses values other than the defaults, such as priority 0 instead of 2 and status 3 instead of 2,
// so that a column left out of saving or loading shows up as a difference.
TEST_F(TaskTest, EveryFieldRoundTripsAndLoadersFindTasks)
{
    BVTask task;
    task.setName(QString::fromUtf8("Überweisung"));
    task.setOutlineLevel(2);
    task.setPriority(0);
    task.setStatus(3);
    task.setDue(QDateTime::fromSecsSinceEpoch(1500000000, Qt::UTC));
    task.setRepeat(8);
    task.setRepeatFrequency(1);
    task.setRepeatInterval(2);
    task.setRepeatOccurrences(0x15);
    task.setReminder(QDateTime::fromSecsSinceEpoch(1499990000, Qt::UTC));
    task.setProjectRef(4);
    task.setCategoryRef(6);
    task.setAssignedToName("Ann");
    task.setAssignedToRef(12);
    task.setNotes("notes");
    task.setFlagged(true);
    task.setMasterId(99);
    ASSERT_TRUE(broker->persistObject(task));

    auto loaded = BVTask::loadTask(*broker, task.oid());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name(), task.name());
    EXPECT_EQ(loaded->outlineLevel(), 2);
    EXPECT_EQ(loaded->priority(), 0);
    EXPECT_EQ(loaded->status(), 3);
    EXPECT_EQ(loaded->statusChanged(), task.statusChanged());
    EXPECT_EQ(loaded->due(), task.due());
    EXPECT_EQ(loaded->repeat(), 8);
    EXPECT_EQ(loaded->repeatFrequency(), 1);
    EXPECT_EQ(loaded->repeatInterval(), 2);
    EXPECT_EQ(loaded->repeatOccurrences(), 0x15);
    EXPECT_EQ(loaded->reminder(), task.reminder());
    EXPECT_EQ(loaded->projectRef(), 4);
    EXPECT_EQ(loaded->categoryRef(), 6);
    EXPECT_EQ(loaded->assignedToName(), "Ann");
    EXPECT_EQ(loaded->assignedToRef(), 12);
    EXPECT_EQ(loaded->notes(), "notes");
    EXPECT_TRUE(loaded->flagged());
    EXPECT_EQ(BVTask::loadTaskWithMasterId(*broker, 99)->oid(), task.oid());
    EXPECT_EQ(BVTask::loadTaskWithMasterId(*broker, 98), nullptr);
    // The result has one entry for each requested id, in the order of the request, and a null
    // where no task exists, so callers can match entries by index.
    auto many = BVTask::loadTasks(*broker, {task.oid(), 1234});
    ASSERT_TRUE(many);
    EXPECT_EQ((*many)[0]->oid(), task.oid());
    EXPECT_EQ((*many)[1], nullptr);
}

// Each full batch of 64 is committed and a new transaction begun. 130 tasks give batches of 64, 64
// and 2, so three commits. With 128 the third transaction finds no task and is rolled back, and
// with 0 this already happens to the first.
TEST_F(TaskTest, FullTextRebuildCommitsEverySixtyFourTasks)
{
    for (int total : {128, 130, 0}) {
        exec("DELETE FROM bv_task");
        exec("DELETE FROM bv_task_fts");
        ASSERT_TRUE(broker->beginTransaction());
        for (int i = 0; i < total; ++i)
            addTask(QStringLiteral("task %1").arg(i), 2);
        ASSERT_TRUE(broker->commitTransaction());
        // Empties the index after the tasks were saved, so the final count shows what the rebuild
        // wrote and not what saving may have added.
        exec("DELETE FROM bv_task_fts");
        // Created after the setup has committed, so that the setup's own COMMIT is not counted.
        SqlTrace trace(broker->session());
        ASSERT_TRUE(BVTask::buildTasksFullTextIndexWithBroker(*broker));
        EXPECT_EQ(trace.countExact("COMMIT"), (total + 63) / 64) << total;
        EXPECT_EQ(trace.countExact("ROLLBACK"), total % 64 == 0 ? 1 : 0) << total;
        EXPECT_EQ(scalar("SELECT count(*) FROM bv_task_fts"), total);
    }
}
