// The task-list controller's rows: the status button and its deferred move, inline edit and
// insert, search, the row commands and what a refused write leaves on screen.
#include "TaskListFixture.h"

#include "overview/BVDateFormatter.h"
#include "overview/BVTaskDetailController.h"

#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"

#include <QTimeZone>

namespace {

// Drives the rows of the task-list controller the way the view would: status clicks, inline edits
// and inserts, deletions, search, the info panel and commands on selected rows. A test stores
// tasks, shows them as rows and calls the controller, then compares the view's recorded calls with
// what is stored. A status click works in two steps: the change is stored at once, and the row
// moves when a timer fires, which needs the event loop to run. Where a write must fail, a database
// trigger refuses it, and the row has to fall back to the stored task or keep the typed text. The
// insert row has id 0 until its task is stored.
const QString kNotSavedSheet = QStringLiteral(
    "showInfoSheet Change Not Saved|The task could not be saved. It shows its stored values "
    "again.|OK");

TEST_F(TaskListTest, LoadsTitlesAndTheSearchBar)
{
    // Built by hand instead of with showList, which throws away the calls made while loading, and
    // those are what this test compares.
    model = std::make_shared<TestTasksModel>(
        [] { return std::vector<std::shared_ptr<BVTaskList>> {}; },
        [](const BVTask&) -> int64_t { return -1; });
    // Set before loading, because the controller passes the direction on to the view in
    // overviewDidLoad.
    model->setReverseInsertionDirection(true);
    controller = std::make_shared<TaskListController>([this] { return model; });
    view.setController(controller);
    controller->overviewDidLoad();
    EXPECT_EQ(view.takeCalls(),
              QStringList({"setOverviewTitle", "setOverviewReverseInsertionDirection 1",
                           "setOverviewSearchTitle Find in this list",
                           "setOverviewSearchCategories All,Subject,Notes,Assigned To",
                           "setOverviewSearchPlaceholder Search Term",
                           "setOverviewSearchDoneLabel Done"}));
    EXPECT_FALSE(controller->showDueDate());
    EXPECT_TRUE(controller->showDueWeekday());
    ASSERT_NE(controller->dueDateFormatter(), nullptr);
    // Weekday, month and day without the year: 3 March 2026 is a Tuesday.
    EXPECT_EQ(controller->dueDateFormatter()->stringFromDate(
                  QDateTime(QDate(2026, 3, 3), QTime(8, 0), QTimeZone("Europe/Berlin"))),
              "Tue, Mar 3");
    QStringList loaded;
    // Joined as identifier=name, so one look-up checks that the right picture sits under the right
    // identifier.
    for (const auto& [name, identifier] : images->loads)
        loaded.append(identifier + '=' + name);
    EXPECT_TRUE(loaded.contains("TaskListHeaderStatusOverdueOverlay=status-overdue-overlay"));
    EXPECT_TRUE(loaded.contains("NavigationToolbarAdd=plus"));
}

TEST_F(TaskListTest, HeaderTitlesAndHeights)
{
    auto a = addTask("a");
    // One section for each way to lose the header: the first has a title and a task and gets 28,
    // the second has no tasks, the third has no title. Section 3 doesn't exist and gives 0 as
    // well.
    showSections({{a->oid()}, {}, {a->oid()}}, BVTaskList::ProjectSequence,
                 [](const BVTask&) -> int64_t { return 0; }, {"Next", "Empty", QString()});
    const QList<std::pair<int64_t, int64_t>> heights {{0, 28}, {1, 0}, {2, 0}, {3, 0}};
    for (const auto& [section, height] : heights)
        EXPECT_EQ(controller->heightForHeaderInOverviewSection(section), height) << section;
    EXPECT_EQ(controller->titleForHeaderInOverviewSection(0), "NEXT");
    // A section past the end gives an empty title instead of failing.
    EXPECT_EQ(controller->titleForHeaderInOverviewSection(7), QString());
}

// ---- Status button -----------------------------------------------------------------------

struct StatusCase {
    int64_t status;
    // Whether the list shows scratch items. It decides where a click takes a task from the Inbox
    // or the Trash: to the scratchboard if set, otherwise to actionable.
    bool scratchItems;
    // A double click goes straight to completed, skipping the step through in progress.
    bool doubleClick;
    int64_t expected;
};

TEST_F(TaskListTest, StatusButton)
{
    // The last entry is the one that changes nothing: double-clicking a completed task leaves it
    // completed, so no row is reloaded and the badge isn't updated.
    const StatusCase cases[] = {
        {BVTask::StatusInbox, false, false, BVTask::StatusActionable},
        {BVTask::StatusInbox, true, false, BVTask::StatusScratchboard},
        {BVTask::StatusSomeday, false, false, BVTask::StatusActionable},
        {BVTask::StatusActionable, true, false, BVTask::StatusInProgress},
        {BVTask::StatusInProgress, false, false, BVTask::StatusCompleted},
        {BVTask::StatusScratchboard, true, false, BVTask::StatusCompleted},
        {BVTask::StatusCompleted, false, false, BVTask::StatusActionable},
        {BVTask::StatusTrash, true, false, BVTask::StatusScratchboard},
        {BVTask::StatusActionable, false, true, BVTask::StatusCompleted},
        {BVTask::StatusCompleted, false, true, BVTask::StatusCompleted},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("status %1 scratch %2 double %3")
                         .arg(c.status)
                         .arg(c.scratchItems)
                         .arg(c.doubleClick)
                         .toStdString());
        auto task = addTask("t", c.status);
        // A new list for every case, so the row at (0,0) is the task just added.
        showList({task});
        controller->setShowScratchItems(c.scratchItems);
        // The count carries on from case to case, hence the comparison with the value before the
        // click.
        const int updates = badges->updates;
        if (c.doubleClick)
            controller->overviewAccessoryButtonDoubleTappedForRowWithIndexPath({0, 0});
        else
            controller->overviewAccessoryButtonTappedForRowWithIndexPath({0, 0});
        EXPECT_EQ(stored(task)->status(), c.expected);
        const bool changed = c.expected != c.status;
        EXPECT_EQ(view.takeCalls(),
                  changed ? QStringList {"reloadOverviewRows (0,0) 5"} : QStringList {});
        EXPECT_EQ(badges->updates, updates + (changed ? 1 : 0));
    }
}

TEST_F(TaskListTest, AStatusClickMovesTheRowAfterTheDelay)
{
    // An Inbox: the task made actionable changes in place first and leaves afterwards.
    auto a = addTask("a", BVTask::StatusInbox);
    auto b = addTask("b", BVTask::StatusInbox);
    // Section 0 holds Inbox tasks only, and -1 means the task has no place in this list any more.
    showList({a, b}, BVTaskList::StatusChangedDescending, [](const BVTask& task) -> int64_t {
        return task.status() == BVTask::StatusInbox ? 0 : -1;
    });
    controller->setStatusUpdateDelay(0.05);
    controller->overviewAccessoryButtonTappedForRowWithIndexPath({0, 0});
    EXPECT_EQ(view.takeCalls(), QStringList {"reloadOverviewRows (0,0) 5"});
    // The row is still there although its task no longer belongs. The timer can't fire between
    // these lines, because the event loop isn't running.
    EXPECT_EQ(section(0), std::vector<int64_t>({a->oid(), b->oid()}));
    // Any new call ends the wait, and the next line then checks that it was the removal.
    ASSERT_TRUE(runEventLoopUntil([&] { return !view.calls.isEmpty(); }));
    EXPECT_EQ(view.takeCalls(), QStringList {"deleteOverviewRows (0,0) 0"});
    EXPECT_EQ(section(0), std::vector<int64_t>({b->oid()}));
}

TEST_F(TaskListTest, ATaskGoneBeforeTheDelayStaysGone)
{
    // Clicked, then trashed on its row (and a second one deleted for good from the Trash):
    // the late update must not bring either back.
    auto a = addTask("a");
    auto b = addTask("b");
    showList({a, b});
    // Both clicks leave an update waiting, and the two tasks disappear in different ways before it
    // runs: one through its row, the other directly in the database.
    controller->overviewAccessoryButtonTappedForRowWithIndexPath({0, 0});
    controller->overviewAccessoryButtonTappedForRowWithIndexPath({0, 1});
    controller->overviewCommitEditingStyle(BVEditingStyleDelete, {0, 0});
    auto trashed = stored(b);
    ASSERT_TRUE(BVObjectManager::deleteTask(*trashed));
    EXPECT_EQ(stored(a)->status(), BVTask::StatusTrash);
    // Ten times the list's delay of 0.01 s, so both late updates have had their turn.
    waitFor(0.1);
    EXPECT_EQ(section(0), std::vector<int64_t>({b->oid()}))
        << "the trashed row stays gone; the deleted one's row is the sync's to remove";
    EXPECT_FALSE(view.calls.join(' ').contains("insertOverviewRows"));
}

TEST_F(TaskListTest, NoLateUpdateAfterTheControllerIsGone)
{
    auto a = addTask("a", BVTask::StatusInbox);
    showList({a});
    controller->overviewAccessoryButtonTappedForRowWithIndexPath({0, 0});
    // The view lets go first and the fixture's own pointer second, so the controller is destroyed
    // while its update is still waiting.
    view.setController(nullptr);
    controller.reset();
    waitFor(0.1); // the sanitizer reports a timer firing into the freed controller
    // The click stored the new status at once. Only the move of the row was still to come, so
    // nothing is lost.
    EXPECT_EQ(stored(a)->status(), BVTask::StatusActionable);
}

TEST_F(TaskListTest, ARefusedStatusChangeShowsTheStoredTask)
{
    auto a = addTask("a");
    showList({a});
    ASSERT_TRUE(refuseWrites("BEFORE UPDATE"));
    controller->overviewAccessoryButtonTappedForRowWithIndexPath({0, 0});
    // The row is shown again before the sheet opens, so the stored status is already visible
    // behind the message.
    EXPECT_EQ(view.takeCalls(), QStringList({"reloadOverviewRows (0,0) 2", kNotSavedSheet}));
    EXPECT_EQ(stored(a)->status(), BVTask::StatusActionable);
    EXPECT_EQ(badges->updates, 0);
    // Five times the delay of 0.01 s, long enough for a wrongly scheduled update to show itself.
    waitFor(0.05);
    EXPECT_TRUE(view.calls.isEmpty()) << "no deferred update of a change that was not stored";
}

// ---- Inline edit -------------------------------------------------------------------------

TEST_F(TaskListTest, InlineEditRules)
{
    const QDateTime day(QDate(2027, 5, 10), QTime(8, 0), QTimeZone("Europe/Berlin"));
    const QDateTime reminder(QDate(2027, 5, 10), QTime(14, 30), QTimeZone("Europe/Berlin"));
    // before prepares the task as stored, edit stands for what the person changes in the row, and
    // check looks at the result. The rules under test fill in what the edit itself left alone.
    struct Case {
        const char* name;
        std::function<void(BVTask&)> before; // the stored task
        std::function<void(BVTask&)> edit;   // what the row's controls change
        std::function<void(const BVTask&)> check;
    } cases[] = {
        {"assignee kept in WaitingFor", [&](BVTask& t) {
             // Only the name is edited, so the category still allows an assignee and Ann stays.
             t.setCategoryRef(waitingForId);
             t.setAssignedToName("Ann");
         }, [](BVTask& t) { t.setName("renamed"); },
         [](const BVTask& t) { EXPECT_EQ(t.assignedToName(), "Ann"); }},
        {"assignee cleared out of WaitingFor", [&](BVTask& t) {
             t.setCategoryRef(waitingForId);
             t.setAssignedToName("Ann");
         }, [&](BVTask& t) { t.setCategoryRef(toDosId); },
         [](const BVTask& t) { EXPECT_TRUE(t.assignedToName().isEmpty()); }},
        {"due removed clears repeat and reminder", [&](BVTask& t) {
             t.setDue(day);
             // All four repeat values are set, so that leaving one behind when the due date goes
             // would be noticed.
             t.setRepeat(8);
             t.setRepeatFrequency(1);
             t.setRepeatInterval(2);
             t.setRepeatOccurrences(6);
             t.setReminder(reminder);
         }, [](BVTask& t) { t.setDue(QDateTime()); },
         [](const BVTask& t) {
             EXPECT_EQ(t.repeat(), 0);
             EXPECT_EQ(t.repeatFrequency(), 0);
             EXPECT_EQ(t.repeatInterval(), 0);
             EXPECT_EQ(t.repeatOccurrences(), 0);
             EXPECT_FALSE(t.reminder().isValid());
         }},
        {"due moved keeps the reminder's time", [&](BVTask& t) {
             t.setDue(day);
             t.setReminder(reminder);
         }, [&](BVTask& t) { t.setDue(day.addDays(3)); },
         [&](const BVTask& t) { EXPECT_EQ(t.reminder(), reminder.addDays(3)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = std::make_shared<BVTask>();
        task->setName("t");
        task->setStatus(BVTask::StatusActionable);
        c.before(*task);
        ASSERT_TRUE(BVObjectManager::addTask(*task));
        showList({task});
        // Runs when the controller reads the row's controls on commit, in place of a typed name.
        cell({0, 0}).edit = [&c](BVTask& t) {
            c.edit(t);
            return true;
        };
        controller->overviewCommitEditingStyle(BVEditingStyleEdit, {0, 0});
        c.check(*stored(task));
        EXPECT_EQ(view.takeCalls(), QStringList {"reloadOverviewRows (0,0) 2"});
        // The view points at cells in this container, so both are emptied together. Otherwise
        // cell() would hand out the old cell with the edit of the previous case.
        cells.clear();
        view.cells.clear();
    }
}

TEST_F(TaskListTest, AnEditThatChangesNothingSavesNothing)
{
    auto a = addTask("a");
    showList({a});
    // The same name as stored: the row was opened for editing and closed again without a change.
    cell({0, 0}).typedName = "a";
    SqlTrace trace(db.broker->session());
    controller->overviewCommitEditingStyle(BVEditingStyleEdit, {0, 0});
    EXPECT_EQ(trace.count("UPDATE"), 0);
    EXPECT_TRUE(view.calls.isEmpty());
}

TEST_F(TaskListTest, ARefusedEditShowsTheStoredTask)
{
    auto a = addTask("a");
    showList({a});
    cell({0, 0}).typedName = "renamed";
    ASSERT_TRUE(refuseWrites("BEFORE UPDATE"));
    LogCapture log;
    controller->overviewCommitEditingStyle(BVEditingStyleEdit, {0, 0});
    // A refused save is logged as well as shown to the person.
    EXPECT_TRUE(log.contains("ERROR: Could not save inline-edited task"));
    EXPECT_EQ(view.takeCalls(), QStringList({"reloadOverviewRows (0,0) 2", kNotSavedSheet}));
    // The row shows the stored name again when it reconfigures.
    controller->configureOverviewCell(&cell({0, 0}), {0, 0});
    // The controller's own copy must have dropped the typed name too. If it hadn't, the row would
    // show a change that was never stored.
    EXPECT_EQ(cell({0, 0}).configuredTask->name(), "a");
    EXPECT_EQ(badges->updates, 0);
}

// ---- Inline insert -----------------------------------------------------------------------

TEST_F(TaskListTest, InsertTakesTheToolsDefaultsAndThePlaceholdersTime)
{
    auto a = addTask("a", BVTask::StatusInbox);
    showList({a}, BVTaskList::StatusChangedDescending);
    // Sets only the status, so the project and category checked below must come from the general
    // defaults.
    model->newTaskDefaults = [](BVTask& task, const BVIndexPath&) {
        task.setStatus(BVTask::StatusInbox);
    };
    const QDateTime due(QDate(2027, 1, 4), QTime(8, 0), QTimeZone("Europe/Berlin"));
    // Gives a due date for row 0 alone, which shows that the controller asks with the path of the
    // insert row.
    model->defaultDue = [&](const BVIndexPath& path) {
        return path.row() == 0 ? due : QDateTime();
    };
    controller->overviewInsertPlaceholderRowAtIndexPath({0, 0});
    // Opened after the task above changed: the sort keeps the new row on top.
    const QDateTime opened = QDateTime::currentDateTimeUtc().addSecs(60);
    model->taskAtIndexPath({0, 0})->setStatusChanged(opened);
    cell({0, 0}).typedName = "new";
    LogCapture log;
    controller->overviewCommitEditingStyle(BVEditingStyleInsert, {0, 0});
    EXPECT_TRUE(log.contains("Inline insert - placeholder cell indexpath [0, 0] 0-0"));
    // Id 0 would mean that the insert row is still there. A real id shows that the stored task has
    // taken its place.
    ASSERT_NE(section(0)[0], 0);
    auto added = BVObjectManager::taskWithId(section(0)[0]);
    EXPECT_EQ(added->name(), "new");
    EXPECT_EQ(added->status(), BVTask::StatusInbox);
    EXPECT_EQ(added->projectRef(), miscellaneousId);
    EXPECT_EQ(added->categoryRef(), toDosId);
    // The time the row was opened is kept and not replaced by the time of saving, or the row could
    // jump to another place in this sort order.
    EXPECT_EQ(added->statusChanged(), opened);
    EXPECT_EQ(added->due(), due);
    EXPECT_EQ(view.takeCalls(),
              QStringList({"setOverviewNeedsRelayout", "reloadOverviewRows (0,0) 2"}));
    EXPECT_EQ(badges->updates, 1);
}

TEST_F(TaskListTest, AnUndatedInsertKeepsTheRowsAroundItInPlace)
{
    // A project's next tasks, and behind them a task of another project that must not be
    // rewritten.
    const auto other = addProject("House");
    // Before the first task, between two, and after the last one of the project, where the task of
    // the other project follows.
    for (int row : {0, 2, 5}) {
        SCOPED_TRACE(row);
        const auto project = addProject(QStringLiteral("Garden %1").arg(row));
        std::vector<std::shared_ptr<BVTask>> tasks;
        for (int i = 0; i < 5; ++i)
            tasks.push_back(addTask(QStringLiteral("n%1.%2").arg(row).arg(i), 2, project->oid()));
        // The last row belongs to another project. It sits behind the gap in the list but isn't
        // part of the order being changed.
        tasks.push_back(addTask(QStringLiteral("other%1").arg(row), 2, other->oid()));
        showList(tasks);
        // Puts the new task into the same project as its neighbours. Their manual order is what
        // namesInOrder reads.
        model->newTaskDefaults = [&](BVTask& task, const BVIndexPath&) {
            task.setProjectRef(project->oid());
        };
        SqlTrace trace(db.broker->session());
        insertRow({0, row}, QStringLiteral("new%1").arg(row));
        QStringList expected;
        for (int i = 0; i < 5; ++i)
            expected.append(QStringLiteral("n%1.%2").arg(row).arg(i));
        // For row 2 this gives n2.0, n2.1, new2, n2.2, n2.3, n2.4.
        expected.insert(row, QStringLiteral("new%1").arg(row));
        EXPECT_EQ(namesInOrder(project->oid()), expected);
        // However many tasks lie behind the gap, they move up in a single statement. At the end of
        // the project there may be none to move.
        EXPECT_LE(trace.count("UPDATE bv_task SET"), 1) << "one gap, no task saved one by one";
        // An unchanged time of modification shows that the other project's task wasn't written.
        EXPECT_EQ(BVObjectManager::taskWithId(tasks.back()->oid())->modified(),
                  tasks.back()->modified());
    }
}

TEST_F(TaskListTest, ARefusedInsertKeepsTheRowAndItsText)
{
    auto a = addTask("a", BVTask::StatusInbox);
    showList({a}, BVTaskList::StatusChangedDescending);
    // Refuses new tasks only. Changes to tasks already stored would still go through.
    ASSERT_TRUE(refuseWrites("BEFORE INSERT"));
    LogCapture log;
    insertRow({0, 1}, "typed");
    EXPECT_TRUE(log.contains("ERROR: Could not add inline-entered task"));
    EXPECT_EQ(section(0), std::vector<int64_t>({a->oid(), 0}));
    // The typed name is kept in the model's task and not only in the cell, so it survives when
    // cells are made anew.
    EXPECT_EQ(model->taskAtIndexPath({0, 1})->name(), "typed");
    EXPECT_EQ(view.takeCalls(),
              QStringList {"showInfoSheet Task Not Added|The task could not be stored. Your "
                           "entry is kept; please try again.|OK"});
    // Only the first task is stored, so the refused one left nothing half written.
    EXPECT_EQ(BVObjectManager::countAllTasks(), 1);
    // A refresh keeps it; once writes work again, the next edit of the row adds it.
    model->reloadData();
    EXPECT_EQ(section(0), std::vector<int64_t>({a->oid(), 0}));
    ASSERT_TRUE(allowWrites());
    // Committed as an edit and not as an insert. The controller has to see that the row still has
    // no stored task and add it.
    controller->overviewCommitEditingStyle(BVEditingStyleEdit, {0, 1});
    QStringList names;
    for (int64_t id : section(0))
        names.append(id ? BVObjectManager::taskWithId(id)->name() : QStringLiteral("(row)"));
    EXPECT_EQ(names, QStringList({"typed", "a"})) << "newest first";
}

TEST_F(TaskListTest, DeletingTheInsertRowOrATask)
{
    auto a = addTask("a");
    auto trashed = addTask("gone", BVTask::StatusTrash);
    // This rule keeps trashed tasks in the section. The rows must therefore go because of the
    // delete command and not because the rule drops them.
    showList({a, trashed}, BVTaskList::ProjectSequence,
             [](const BVTask&) -> int64_t { return 0; });
    controller->overviewInsertPlaceholderRowAtIndexPath({0, 2});
    // Deletes from the bottom up, so the paths of the rows still to come stay valid.
    controller->overviewCommitEditingStyle(BVEditingStyleDelete, {0, 2});
    controller->overviewCommitEditingStyle(BVEditingStyleDelete, {0, 1});
    controller->overviewCommitEditingStyle(BVEditingStyleDelete, {0, 0});
    EXPECT_EQ(view.takeCalls(),
              QStringList({"deleteOverviewRows (0,2) 0", "deleteOverviewRows (0,1) 0",
                           "deleteOverviewRows (0,0) 0"}))
        << "a trashed row goes even where the tool would still show it";
    // An ordinary task only moves to the Trash on the first delete. It takes a second one, from
    // the Trash, to remove it for good.
    EXPECT_EQ(stored(a)->status(), BVTask::StatusTrash);
    EXPECT_EQ(stored(trashed), nullptr) << "a task in the Trash is deleted for good";
}

TEST_F(TaskListTest, TheViewLearnsWhetherAReloadKeptTheInsertRow)
{
    // A scope or filter reload drops the row: its old place holds a task's row then.
    auto a = addTask("a");
    showList({a}, BVTaskList::ProjectSequence, [](const BVTask&) -> int64_t { return 0; });
    controller->overviewInsertPlaceholderRowAtIndexPath({0, 1});
    // An ordinary refresh keeps the insert row and what is typed in it.
    ASSERT_TRUE(model->reloadData());
    EXPECT_TRUE(controller->overviewKeepsPlaceholderRow());
    ASSERT_TRUE(model->reloadDataDroppingPlaceholder());
    // The answer follows the latest reload, so the view has to ask again after each one.
    EXPECT_FALSE(controller->overviewKeepsPlaceholderRow());
}

// ---- Panel, search and commands -----------------------------------------------------------

TEST_F(TaskListTest, TheInfoPanelLeavesTheInsertRowAlone)
{
    auto a = addTask("a");
    showList({a});
    view.detailInfoVisible = true;
    controller->overviewInsertPlaceholderRowAtIndexPath({0, 1});
    // The insert row has no stored task, so neither a click nor a double click may put it into the
    // panel, even though the panel is open.
    controller->overviewDidSelectRowAtIndexPath({0, 1});
    controller->overviewDidDoubleSelectRowAtIndexPath({0, 1});
    EXPECT_TRUE(view.takeCalls().isEmpty());
    controller->overviewDidSelectRowAtIndexPath({0, 0});
    // With the panel already visible, a single click is enough to switch it to the clicked task.
    EXPECT_EQ(view.takeCalls(), QStringList {"showDetailInfo 350x460"});
    EXPECT_EQ(controller->taskDetailController()->task()->oid(), a->oid());
    EXPECT_TRUE(controller->taskDetailController()->infoMode());
    view.detailInfoVisible = false;
    controller->overviewDidSelectRowAtIndexPath({0, 0});
    EXPECT_TRUE(view.takeCalls().isEmpty()) << "a plain click opens no panel";
}

TEST_F(TaskListTest, TheInfoPanelFollowsItsTaskChangedByARowUnlessThePersonIsTypingInIt)
{
    auto a = addTask("a");
    auto b = addTask("b");
    showList({a, b});
    view.detailInfoVisible = true;
    controller->overviewDidSelectRowAtIndexPath({0, 0});
    const auto& panel = controller->taskDetailController();
    // A detail view local to this test. It is taken off the panel in the last line, because the
    // panel outlives it.
    RecordingDetail shown(controller.get());
    panel->setDetail(&shown);

    // Stands for a person typing in the panel. The flag is stored all the same, but the panel
    // keeps its older copy.
    shown.input = true;
    controller->markTaskAtIndexPathAsFlagged({0, 0});
    EXPECT_FALSE(shown.calls.contains("reloadData")) << "what is being typed stays";
    EXPECT_FALSE(panel->task()->flagged());

    shown.input = false;
    // The task is flagged in the database by now, so both commands are real changes and each one
    // reloads the panel once.
    controller->markTaskAtIndexPathAsUnflagged({0, 0});
    controller->markTaskAtIndexPathAsFlagged({0, 0});
    EXPECT_EQ(shown.calls, QStringList({"reloadData", "reloadData"}));
    EXPECT_TRUE(panel->task()->flagged());
    shown.calls.clear();
    model->didUpdateObject(*stored(a));
    EXPECT_TRUE(shown.calls.isEmpty()) << "unchanged: nothing to show again";

    // Moved out of the list (to the Trash): the panel still shows it, as it is now.
    auto trashed = stored(a);
    trashed->setStatus(BVTask::StatusTrash);
    ASSERT_TRUE(BVObjectManager::saveTask(*trashed));
    // Saving doesn't tell the model by itself here. This call stands for the notice that a change
    // elsewhere would bring.
    model->didUpdateObject(*trashed);
    EXPECT_EQ(section(0), std::vector<int64_t>({b->oid()}));
    EXPECT_EQ(shown.calls, QStringList {"reloadData"});
    EXPECT_EQ(panel->task()->status(), BVTask::StatusTrash);
    // Deleted for good: the panel closes rather than offer a task that is gone.
    controller->overviewDidSelectRowAtIndexPath({0, 0});
    ASSERT_EQ(panel->task()->oid(), b->oid());
    shown.calls.clear();
    ASSERT_TRUE(BVObjectManager::deleteTask(*b));
    // The task is removed from the database before the model hears of it, so a look-up by the
    // panel finds nothing.
    model->didDeleteObject(*b);
    EXPECT_EQ(shown.calls, QStringList {"close"});
    panel->setDetail(nullptr);
}

TEST_F(TaskListTest, SearchInTheList)
{
    auto milk = addTask("Buy milk");
    milk->setNotes("fresh");
    milk->setAssignedToName("Bob");
    ASSERT_TRUE(BVObjectManager::saveTask(*milk));
    auto call = addTask("Call Ann");
    call->setNotes("about the MILK bill");
    ASSERT_TRUE(BVObjectManager::saveTask(*call));
    auto rent = addTask("Pay rent");
    // Two sections, so a search has to return full paths and not just row numbers.
    showSections({{milk->oid(), call->oid()}, {rent->oid()}}, BVTaskList::ProjectSequence,
                 [](const BVTask&) -> int64_t { return 0; });
    const struct {
        int64_t category;
        const char* text;
        const char* rows;
    } cases[] = {
        {0, "milk", "(0,0) (0,1)"}, {1, "milk", "(0,0)"},        {2, "milk", "(0,1)"},
        {3, "BOB", "(0,0)"},        {0, "rent  ann", "(0,1) (1,0)"}, {0, "", ""},
        {0, "   ", ""},             {1, "zebra", ""},
    };
    for (const auto& c : cases) {
        controller->overviewDidSelectSearchCategoryAtIndex(c.category);
        controller->overviewDidSearchForString(QString::fromUtf8(c.text));
        EXPECT_EQ(view.takeCalls(), QStringList {QStringLiteral("filterOverviewRows %1")
                                                     .arg(QString::fromUtf8(c.rows))
                                                     .trimmed()})
            << c.category << " " << c.text;
    }
    controller->overviewDidClearSearch();
    controller->overviewDidExitSearch();
    // Clearing shows all rows again, unlike a search for empty text. Leaving the search does the
    // same and also hides the bar.
    EXPECT_EQ(view.takeCalls(), QStringList({"filterOverviewRows all", "filterOverviewRows all",
                                             "hideOverviewSearchBar"}));
}

TEST_F(TaskListTest, PriorityAtBothEnds)
{
    auto critical = addTask("critical");
    auto trivial = addTask("trivial");
    auto medium = addTask("medium");
    // 0 is the highest priority and 4 the lowest, so raising the priority lowers the number.
    for (auto& [task, priority] : {std::pair {critical, 0}, {trivial, 4}, {medium, 2}}) {
        task->setPriority(priority);
        ASSERT_TRUE(BVObjectManager::saveTask(*task));
    }
    showList({critical, trivial, medium});
    view.selectedRows = {{0, 0}, {0, 2}};
    SqlTrace trace(db.broker->session());
    controller->increasePriorityForAllSelectedTasks();
    // Two rows are selected but only one is written: medium goes from 2 to 1, and critical is
    // already at 0.
    EXPECT_EQ(trace.count("UPDATE bv_task SET"), 1) << "a Critical task stays as it is";
    EXPECT_EQ(stored(critical)->priority(), 0);
    EXPECT_EQ(stored(medium)->priority(), 1);
    view.selectedRows = {{0, 1}};
    // Forgets the update made above, so that the count of 0 speaks for the second command alone.
    trace.clear();
    controller->decreasePriorityForAllSelectedTasks();
    EXPECT_EQ(trace.count("UPDATE bv_task SET"), 0) << "a Trivial task stays as it is";
}

TEST_F(TaskListTest, FlagsAndRefusedFlags)
{
    auto a = addTask("a");
    showList({a});
    controller->markTaskAtIndexPathAsFlagged({0, 0});
    EXPECT_TRUE(stored(a)->flagged());
    EXPECT_EQ(view.takeCalls(), QStringList {"reloadOverviewRows (0,0) 2"});
    controller->markTaskAtIndexPathAsFlagged({0, 0});
    // Setting a flag that is already set neither reloads the row nor opens a sheet.
    EXPECT_TRUE(view.takeCalls().isEmpty()) << "already flagged";
    ASSERT_TRUE(refuseWrites("BEFORE UPDATE"));
    controller->markTaskAtIndexPathAsUnflagged({0, 0});
    EXPECT_TRUE(stored(a)->flagged());
    EXPECT_EQ(view.takeCalls(), QStringList({"reloadOverviewRows (0,0) 2", kNotSavedSheet}));
    controller->configureOverviewCell(&cell({0, 0}), {0, 0});
    // The row takes its task from the model, so this shows that the refused change was undone
    // there as well.
    EXPECT_TRUE(cell({0, 0}).configuredTask->flagged());
}

TEST_F(TaskListTest, AChecklistInsertedAtTheInsertRowLandsAfterTheRowAbove)
{
    const auto project = addProject("Trip");
    auto a = addTask("a", 2, project->oid());
    auto b = addTask("b", 2, project->oid());
    auto c = addTask("c", 2, project->oid());
    auto checklist = BVObjectManager::newChecklist();
    checklist->setName("Packing");
    auto x = std::make_shared<BVTask>();
    x->setName("x");
    auto y = std::make_shared<BVTask>();
    y->setName("y");
    // The checklist stores copies of x and y, so they aren't tasks of the project yet.
    ASSERT_TRUE(BVObjectManager::addChecklistCopyingTasks(checklist.get(), {x, y}));
    showList({a, b, c});
    model->newTaskDefaults = [&](BVTask& task, const BVIndexPath&) {
        task.setProjectRef(project->oid());
    };
    controller->overviewInsertPlaceholderRowAtIndexPath({0, 2});
    controller->insertTasksFromChecklist(*checklist, {0, 2});
    // The insert row stood between b and c, so the copies go there in the checklist's own order.
    EXPECT_EQ(namesInOrder(project->oid()), QStringList({"a", "b", "x", "y", "c"}));
    // Three tasks, two copies and the insert row, which stays open for more entries.
    EXPECT_EQ(section(0).size(), 6u);
}

TEST_F(TaskListTest, TasksForAnotherViewsRows)
{
    auto a = addTask("a");
    auto b = addTask("b");
    showList({a, b});
    // Row 5 doesn't exist and is left out, so two paths give one task.
    const auto tasks = BVBaseTasksOverviewController::tasksForOverview(&view, {{0, 1}, {0, 5}});
    ASSERT_TRUE(tasks);
    ASSERT_EQ(tasks->size(), 1u);
    EXPECT_EQ(tasks->front()->oid(), b->oid());
    RecordingOverview other;
    // A view without a task list gives no result at all, which differs from an empty list of
    // tasks.
    EXPECT_FALSE(BVBaseTasksOverviewController::tasksForOverview(&other, {{0, 0}}));
    EXPECT_EQ(controller->dragableTextForOverviewRowAtIndexPath({0, 0}), "a");
}

} // namespace
