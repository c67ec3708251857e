// The Projects tool over the list tools' world: the projects not done in the navigation pane,
// the chosen project's open tasks in Today's sections, and where changes go.
#include "RecordingCells.h"
#include "ToolsFixture.h"

#include "overview/BVProjectTasksOverviewModel.h"
#include "overview/BVProjectsOverviewModel.h"
#include "overview/BVTasksByProjectOverviewController.h"

#include "model/BVProjectList.h"

#include <QRegularExpression>

namespace {

// The navigation rows as the pane shows them: "title (next task)".
QStringList navigationRows(BVTasksByProjectOverviewController& tool)
{
    QStringList rows;
    for (int64_t row = 0; row < tool.numberOfRowsInNavigationSection(0); ++row) {
        // The tool fills a recording cell exactly as it would fill one on screen, so the text
        // compared is what configureNavigationCell sets, not what the model holds.
        RecordingNavigationCell cell(BVIndexPath(0, row));
        tool.configureNavigationCell(&cell, cell.path);
        rows << QStringLiteral("%1 (%2)").arg(cell.title, cell.description);
    }
    return rows;
}

// Finds the row by project id in the list behind the navigation pane. The result is negative when
// the project has no row, so tests check it against 0. Ask again after a delete, a move or a
// reload, because the number is only good for the current order.
int64_t rowOf(BVTasksByProjectOverviewController& tool, const BVProject& project)
{
    return tool.projectsModel()->projectsAndNextTasks()->indexForProjectId(project.oid());
}

} // namespace

// Rows of the list are in three sections: 0 and 1 hold tasks placed by their due date, 2 holds the
// project's next tasks. An entry such as "today=0" is a task name and its section, so "first",
// "second" and "flagged" are the next tasks here.
TEST_F(ToolsTest, ProjectsShowsTheChosenProjectsOpenTasks)
{
    auto projects = show<BVTasksByProjectOverviewController>();
    // The first project is chosen at the first load, and its row is selected.
    ASSERT_NE(projects->projectTasksModel()->project(), nullptr);
    EXPECT_EQ(projects->projectTasksModel()->project()->oid(),
              projects->projectsModel()->projectsAndNextTasks()->projectIdAtIndex(0));
    EXPECT_TRUE(view.calls.contains("selectNavigationRowAtIndex 0"))
        << qPrintable(view.calls.join('\n'));
    EXPECT_EQ(projects->navigationTitle(), "Projects");

    const QStringList rows = navigationRows(*projects);
    EXPECT_TRUE(rows.contains("Active (first)")) << qPrintable(rows.join('\n'));
    EXPECT_TRUE(rows.contains("Idle (idleFirst)")) << qPrintable(rows.join('\n'));

    // Drops the calls recorded during loading, so that the title found below can only come from
    // this selection.
    view.takeCalls();
    projects->navigationDidSelectRowAtIndexPath(BVIndexPath(0, rowOf(*projects, *active)));
    EXPECT_EQ(projects->overviewTitle(), "Active");
    EXPECT_TRUE(view.calls.contains("setOverviewTitle Active"))
        << qPrintable(view.calls.join('\n'));
    EXPECT_EQ(placed(),
              QStringList({"first=2", "flagged=2", "flaggedLater=1", "later=1", "second=2",
                           "soon=1", "today=0", "yesterday=0"}));
    // A changed task of another project has no place here.
    EXPECT_EQ(placedWhenChanged(),
              QStringList({"first=2", "flagged=2", "flaggedLater=1", "later=1", "second=2",
                           "soon=1", "today=0", "yesterday=0"}));
    EXPECT_TRUE(projects->projectTasksModel()->nextTasks()->supportsReordering());

    // A new row belongs to the project, with its category and priority.
    active->setPriority(0);
    // The project is saved and then selected again, so the tool works with the new priority when
    // it creates the row. Priority 0 also differs from the 2 that an untouched new task has in the
    // quick entry tests, so a default cannot pass for the project's value.
    ASSERT_TRUE(BVObjectManager::saveProject(*active));
    projects->navigationDidSelectRowAtIndexPath(BVIndexPath(0, rowOf(*projects, *active)));
    // Section 2 is the next tasks, so this is the row a user would add at the top of that list.
    const auto task = projects->createTaskForIndexPath(BVIndexPath(2, 0));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->projectRef(), active->oid());
    EXPECT_EQ(task->categoryRef(), active->categoryRef());
    EXPECT_EQ(task->priority(), 0);
}

// A project has a row as long as its status is not one of the done ones; 2, 3 and 9 are tried. The
// model is told of each change through didUpdateObject and must add or remove the row itself.
TEST_F(ToolsTest, OnlyProjectsNotDoneHaveARow)
{
    auto projects = show<BVTasksByProjectOverviewController>();
    BVProjectsOverviewModel& model = *projects->projectsModel();
    for (int64_t status : {2, 3, 9}) {
        SCOPED_TRACE(status);
        // The status is set on the object only and never saved. The reload therefore brings back
        // the row removed in the pass before, and each status starts from a listed project.
        model.reloadData();
        ASSERT_GE(rowOf(*projects, *idle), 0);
        idle->setStatus(status);
        model.didUpdateObject(*idle);
        EXPECT_LT(rowOf(*projects, *idle), 0);
    }
    // Started again, it comes back.
    idle->setStatus(1);
    // No reload comes before this one: after status 9 the row is gone, and the update alone has to
    // put it back.
    model.didUpdateObject(*idle);
    EXPECT_GE(rowOf(*projects, *idle), 0);
}

namespace {

// The names of the projects in the navigation list as stored, read back from the database.
QStringList storedProjectOrder()
{
    // Without this the manager could answer from its cached list, and a new order that was never
    // written would look stored.
    BVObjectManager::clearProjectCaches();
    const BVProjectList& list = BVObjectManager::projectsAndNextTasks();
    QStringList names;
    for (int64_t i = 0; i < list.count(); ++i)
        names << list.projectAtIndex(i)->name();
    return names;
}

// Lists the next tasks in their current order. The insert row is known by its id 0 and always
// reads "<insert>", even when a name has been typed into it, so tests can follow its place among
// the stored tasks.
QStringList nextTaskNames(BVTasksByProjectOverviewController& tool)
{
    QStringList names;
    BVTaskList* next = tool.projectTasksModel()->nextTasks();
    for (int64_t i = 0; i < next->count(); ++i)
        names << (next->taskIdAtIndex(i) == 0 ? QStringLiteral("<insert>")
                                              : next->taskAtIndex(i)->name());
    return names;
}

} // namespace

// A single selection fills the info panel only if the panel is already open; a double selection
// shows the project even when it is closed.
TEST_F(ToolsTest, ProjectsSelectingAndDoubleSelectingShowTheProjectInTheInfoPanel)
{
    auto projects = show<BVTasksByProjectOverviewController>();
    // Selecting does not change the order of the projects, so this path stays good for both uses
    // below.
    const BVIndexPath idleRow(0, rowOf(*projects, *idle));
    view.takeCalls();
    // The panel is closed: selecting only changes the list.
    projects->navigationDidSelectRowAtIndexPath(idleRow);
    EXPECT_FALSE(view.calls.contains("showDetailInfo 350x460"));
    // Open, it follows the selection.
    view.detailInfoVisible = true;
    projects->navigationDidSelectRowAtIndexPath(BVIndexPath(0, rowOf(*projects, *active)));
    // The cast gives null both when no detail was shown and when it is another kind of form, so
    // the assertion below must come before the pointer is used.
    auto form = std::dynamic_pointer_cast<BVProjectDetailController>(view.shownDetail);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->infoMode());
    EXPECT_EQ(form->project()->oid(), active->oid());
    view.detailInfoVisible = false;
    // The form from the step before shows Active. Double selecting Idle instead lets the project
    // id tell a newly shown form from the one left over.
    projects->navigationDidDoubleSelectRowAtIndexPath(idleRow);
    form = std::dynamic_pointer_cast<BVProjectDetailController>(view.shownDetail);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->project()->oid(), idle->oid());
}

// Deleting takes two steps: the commit only opens a confirmation sheet, and the project is removed
// when confirmationSheet reports the answer. Afterwards the selection goes to the project that
// moved up, or to the new last row.
TEST_F(ToolsTest, ProjectsDeleteAsksFirstAndSelectsTheRowNowInItsPlace)
{
    auto projects = show<BVTasksByProjectOverviewController>();
    auto last = addProject("Last");
    // The project was added straight through the object manager after the tool had loaded, so the
    // pane's list has to be read again to include it.
    projects->projectsModel()->reloadData();
    const int64_t miscellaneousRow = projects->projectsModel()->projectsAndNextTasks()
                                         ->indexForProjectId(miscellaneousId);
    ASSERT_GE(miscellaneousRow, 0);

    // Miscellaneous is not offered; nothing is asked without a selection.
    EXPECT_FALSE(projects->deletableProjectAtIndexPath(std::nullopt));
    EXPECT_FALSE(projects->deletableProjectAtIndexPath(BVIndexPath(0, miscellaneousRow)));
    view.takeCalls();
    // Giving a path is not enough to be asked: row 0 is named here while the view has no selected
    // row. The next call does have a selection, but it is Miscellaneous, which cannot be deleted.
    projects->navigationCommitEditingStyle(BVEditingStyleDelete, BVIndexPath(0, 0));
    view.selectedNavigation = BVIndexPath(0, miscellaneousRow);
    projects->navigationCommitEditingStyle(BVEditingStyleDelete, *view.selectedNavigation);
    EXPECT_TRUE(view.takeCalls().filter("showConfirmationSheet").isEmpty());

    struct Case {
        std::shared_ptr<BVProject> project;
        bool lastRow;
    };
    // A row in the middle, then the last row.
    for (const Case& c : {Case{active, false}, Case{last, true}}) {
        SCOPED_TRACE(qPrintable(c.project->name()));
        // Row and count are taken anew in each pass, because the pass before removed a project.
        const int64_t row = rowOf(*projects, *c.project);
        const int64_t count = projects->numberOfRowsInNavigationSection(0);
        // Guards the setup: if the sort order changed and Active became the last row, the two
        // cases would no longer cover different paths.
        ASSERT_EQ(row == count - 1, c.lastRow);
        view.selectedNavigation = BVIndexPath(0, row);
        projects->navigationCommitEditingStyle(BVEditingStyleDelete, *view.selectedNavigation);
        EXPECT_EQ(view.takeCalls().filter("showConfirmationSheet"),
                  QStringList("showConfirmationSheet 8|Delete Project|The project and all of its "
                              "tasks are deleted for good. This cannot be undone.|Delete|Cancel"));
        // Cancel keeps it.
        projects->confirmationSheet(BVSheetProjectsAndCategories, 0);
        EXPECT_NE(BVObjectManager::projectWithId(c.project->oid()), nullptr);
        // Read after Cancel, so the single update expected below belongs to the confirmed deletion
        // alone.
        const int badgeUpdates = badges->updates;
        projects->confirmationSheet(BVSheetProjectsAndCategories, 1);
        EXPECT_EQ(BVObjectManager::projectWithId(c.project->oid()), nullptr);
        EXPECT_LT(rowOf(*projects, *c.project), 0);
        EXPECT_EQ(projects->numberOfRowsInNavigationSection(0), count - 1);
        // Four projects are listed at first. Deleting Active from the middle keeps its row number,
        // now held by the next project. Three are left, so Last is at row 2, and deleting it
        // selects row 1.
        EXPECT_TRUE(view.takeCalls().contains(QStringLiteral("performSelectNavigationRowAtIndex %1")
                                                  .arg(c.lastRow ? row - 1 : row)));
        EXPECT_EQ(badges->updates, badgeUpdates + 1);
    }
    // The shown project went with its tasks.
    EXPECT_EQ(BVObjectManager::taskWithId(tasks["first"]->oid()), nullptr);
}

// Moves are collected as a list of the old row numbers and written only at the commit. Until then
// reorderedProjectIndexes tells which old row stands at each place.
TEST_F(ToolsTest, ProjectsReorderingStoresTheNewOrderWithoutReloadingThePane)
{
    auto projects = show<BVTasksByProjectOverviewController>();
    const QStringList before = storedProjectOrder();
    ASSERT_EQ(before.size(), 3);
    view.takeCalls();
    projects->navigationBeginMovingRows();
    EXPECT_EQ(projects->reorderedProjectIndexes(), (std::vector<int64_t>{0, 1, 2}));
    // A target counts in the list with the moved row already taken out: {0, 1, 2} becomes {1, 2,
    // 0} by the first move and {2, 1, 0} by the second.
    projects->navigationMoveRowAtIndexPath(BVIndexPath(0, 0), BVIndexPath(0, 2));
    projects->navigationMoveRowAtIndexPath(BVIndexPath(0, 0), BVIndexPath(0, 1));
    EXPECT_EQ(projects->reorderedProjectIndexes(), (std::vector<int64_t>{2, 1, 0}));
    projects->navigationCommitMovingRows();
    EXPECT_EQ(storedProjectOrder(), QStringList({before[2], before[1], before[0]}));
    EXPECT_FALSE(view.calls.contains("reloadNavigationData")) << qPrintable(view.calls.join('\n'));
    // The commit also ends the state of the move: automatic reloading is on for later changes, and
    // no row numbers are left over.
    EXPECT_TRUE(projects->autoReloadNavigationWhenDataReloaded());
    EXPECT_TRUE(projects->reorderedProjectIndexes().empty());
    // The model follows the stored order.
    EXPECT_EQ(projects->projectsModel()->projectsAndNextTasks()->projectAtIndex(0)->name(),
              before[2]);
}

TEST_F(ToolsTest, ProjectsNextTasksMoveOnlyInsideTheirOwnSection)
{
    auto projects = show<BVTasksByProjectOverviewController>();
    projects->navigationDidSelectRowAtIndexPath(BVIndexPath(0, rowOf(*projects, *active)));
    ASSERT_EQ(nextTaskNames(*projects), QStringList({"first", "second", "flagged"}));
    // The three next tasks take rows 0 to 2, so row 3 puts the insert row at the end.
    projects->overviewInsertPlaceholderRowAtIndexPath(BVIndexPath(2, 3));
    ASSERT_EQ(nextTaskNames(*projects), QStringList({"first", "second", "flagged", "<insert>"}));

    // A refused move is answered with the path the row came from, an accepted one with the
    // proposed path. That is why two of the cases expect this same value.
    const BVIndexPath from(2, 0);
    struct Case {
        BVIndexPath proposed;
        BVIndexPath expected;
    };
    const Case cases[] = {
        {BVIndexPath(2, 2), BVIndexPath(2, 2)}, // inside the next tasks
        {BVIndexPath(2, 3), from},              // onto the insert row
        {BVIndexPath(1, 0), from},              // into another section
    };
    for (const Case& c : cases) {
        EXPECT_EQ(projects->overviewTargetIndexPathForMoveFromRowAtIndexPath(from, c.proposed),
                  c.expected)
            << qPrintable(describePath(c.proposed));
    }
    // Inside a due section nothing moves.
    EXPECT_EQ(projects->overviewTargetIndexPathForMoveFromRowAtIndexPath(BVIndexPath(0, 0),
                                                                         BVIndexPath(0, 1)),
              BVIndexPath(0, 0));
    EXPECT_FALSE(projects->overviewCanMoveRowAtIndexPath(BVIndexPath(0, 0)));
    EXPECT_FALSE(projects->overviewCanMoveRowAtIndexPath(BVIndexPath(1, 0)));
    EXPECT_TRUE(projects->overviewCanMoveRowAtIndexPath(BVIndexPath(2, 0)));
    // This is the insert row: it is in the section that can be reordered but is not a task that
    // can be moved itself.
    EXPECT_FALSE(projects->overviewCanMoveRowAtIndexPath(BVIndexPath(2, 3)));
}

TEST_F(ToolsTest, ProjectsNextTasksKeepTheOrderGivenAndTheInsertRowIsNeverStored)
{
    auto projects = show<BVTasksByProjectOverviewController>();
    projects->navigationDidSelectRowAtIndexPath(BVIndexPath(0, rowOf(*projects, *active)));
    // Taken before any insert row exists. The same count at the end shows that neither insert row
    // nor move added a task.
    const int64_t storedTasks = BVObjectManager::countAllTasks();

    // "flagged" goes to the top: the project's first next task changed, badges follow.
    int badgeUpdates = badges->updates;
    projects->overviewBeginMovingRows();
    // Row 2 goes to row 0: first, second, flagged becomes flagged, first, second. Both the stored
    // order and the shown one are checked, since they could differ.
    projects->overviewMoveRowAtIndexPath(BVIndexPath(2, 2), BVIndexPath(2, 0));
    projects->overviewCommitMovingRows();
    EXPECT_EQ(namesInOrder(active->oid()), QStringList({"flagged", "first", "second"}));
    EXPECT_EQ(nextTaskNames(*projects), QStringList({"flagged", "first", "second"}));
    EXPECT_EQ(badges->updates, badgeUpdates + 1);

    // With the insert row open in the middle (something typed into it), the last row is
    // dragged above it: the insert row moves down with the rows, nothing of it is stored, and
    // the first next task did not change.
    projects->overviewInsertPlaceholderRowAtIndexPath(BVIndexPath(2, 2));
    // Kept to the end of the test, to check that the insert row is still the same object and not a
    // new empty one, which would lose the typed text.
    auto placeholder = projects->projectTasksModel()->taskAtIndexPath(BVIndexPath(2, 2));
    ASSERT_NE(placeholder, nullptr);
    // With a name the row looks like a real task, so only its id 0 can keep it from being stored.
    placeholder->setName("half typed");
    ASSERT_EQ(nextTaskNames(*projects),
              QStringList({"flagged", "first", "<insert>", "second"}));
    badgeUpdates = badges->updates;
    // Capturing starts just before the move, so an error line found below comes from the move or
    // its commit.
    LogCapture log;
    projects->overviewBeginMovingRows();
    // Row 3 goes to row 1: flagged, first, <insert>, second becomes flagged, second, first,
    // <insert>. The insert row slides from row 2 to row 3, and the stored order is the same
    // without it.
    projects->overviewMoveRowAtIndexPath(BVIndexPath(2, 3), BVIndexPath(2, 1));
    projects->overviewCommitMovingRows();
    // No write of it was even tried.
    EXPECT_TRUE(log.lines().filter(QRegularExpression("^ERROR")).isEmpty())
        << qPrintable(log.lines().join('\n'));
    EXPECT_EQ(namesInOrder(active->oid()), QStringList({"flagged", "second", "first"}));
    EXPECT_EQ(nextTaskNames(*projects),
              QStringList({"flagged", "second", "first", "<insert>"}));
    EXPECT_EQ(projects->projectTasksModel()->taskAtIndexPath(BVIndexPath(2, 3)), placeholder);
    EXPECT_EQ(placeholder->oid(), 0);
    EXPECT_EQ(BVObjectManager::countAllTasks(), storedTasks);
    // "flagged" is still the first next task, so there is no reason to update the badges, unlike
    // after the first move.
    EXPECT_EQ(badges->updates, badgeUpdates);
}

// A dropped row is taken only if it comes from this tool's own view and lands on a project other
// than the shown one. Dropped text needs just a project under it.
TEST_F(ToolsTest, ProjectsDropsOfRowsAndTexts)
{
    auto projects = show<BVTasksByProjectOverviewController>();
    projects->navigationDidSelectRowAtIndexPath(BVIndexPath(0, rowOf(*projects, *active)));
    const BVIndexPath activeRow(0, rowOf(*projects, *active));
    const BVIndexPath idleRow(0, rowOf(*projects, *idle));
    const int64_t firstCategory = storedTask("first")->categoryRef();

    // Another tool's view showing the same tasks.
    RecordingOverview other;
    auto today = std::make_shared<BVTasksTodayOverviewController>();
    other.setController(today);
    today->overviewDidLoad();
    today->overviewWillAppear();
    // Paths have a meaning only within their own tool: the same task can stand elsewhere in Today.
    // Each case therefore pairs a source view with a path from that view.
    const auto rowOfFirst
        = projects->projectTasksModel()->indexPathForObjectWithId(tasks["first"]->oid());
    ASSERT_TRUE(rowOfFirst);
    const auto todayRowOfFirst = today->tasksModel()->indexPathForObjectWithId(tasks["first"]->oid());
    ASSERT_TRUE(todayRowOfFirst);

    struct Case {
        const char* what;
        BVOverview* source;
        BVIndexPath dragged;
        BVIndexPath onto;
        bool taken;
    };
    // The accepted drop has to stay last. It moves "first" out of the shown project, after which
    // the dragged path would no longer lead to that task.
    const Case cases[] = {
        {"onto the shown project", &view, *rowOfFirst, activeRow, false},
        {"rows of another tool", &other, *todayRowOfFirst, idleRow, false},
        {"rows of no tool", nullptr, *rowOfFirst, idleRow, false},
        {"onto a row without a project", &view, *rowOfFirst, BVIndexPath(0, 99), false},
        {"onto another project", &view, *rowOfFirst, idleRow, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int badgeUpdates = badges->updates;
        // The question asked while dragging and the drop itself must agree, so that a drop shown
        // as possible is also carried out and a refused one changes nothing.
        EXPECT_EQ(projects->navigationWillDropSourceIndexPaths({c.dragged}, c.source, c.onto),
                  c.taken);
        EXPECT_EQ(projects->navigationDidDropSourceIndexPaths({c.dragged}, c.source, c.onto),
                  c.taken);
        // Read from the store after both calls, so a refused drop that still moved the task would
        // be noticed.
        EXPECT_EQ(storedTask("first")->projectRef(), c.taken ? idle->oid() : active->oid());
        EXPECT_EQ(badges->updates, badgeUpdates + (c.taken ? 1 : 0));
    }
    // The category stays; the row left the shown project's list.
    EXPECT_EQ(storedTask("first")->categoryRef(), firstCategory);
    EXPECT_FALSE(projects->projectTasksModel()->indexPathForObjectWithId(tasks["first"]->oid()));

    // Texts become new tasks of the project under them; without one they are refused.
    EXPECT_FALSE(projects->navigationWillDropTexts({}, idleRow));
    EXPECT_TRUE(projects->navigationWillDropTexts({"Water the plants"}, idleRow));
    EXPECT_FALSE(projects->navigationDidDropTexts({"Lost"}, BVIndexPath(0, 99)));
    // One text with two lines gives two tasks, and the list dash is cut off: "- Feed the cat" is
    // stored as "Feed the cat".
    EXPECT_TRUE(projects->navigationDidDropTexts({"Water the plants\n- Feed the cat"}, idleRow));
    const QStringList names = namesInOrder(idle->oid());
    for (const char* name : {"Water the plants", "Feed the cat"})
        EXPECT_TRUE(names.contains(name)) << qPrintable(names.join(','));
    EXPECT_FALSE(names.contains("Lost"));
}

TEST_F(ToolsTest, ProjectsANewProjectFromTheFormIsListedSelectedAndMakesTheListEditable)
{
    // No project is left open: the list is empty and the task list cannot be edited.
    ASSERT_TRUE(db.exec("UPDATE bv_project SET bv_status = 2"));
    BVObjectManager::clearProjectCaches();
    auto projects = show<BVTasksByProjectOverviewController>();
    ASSERT_EQ(projects->numberOfRowsInNavigationSection(0), 0);
    EXPECT_FALSE(projects->editable());
    EXPECT_FALSE(view.calls.filter("selectNavigationRow").size() > 0);

    // A project added while the tool is shown makes it editable at once.
    RecordingDetail detail(projects.get());
    const auto& form = projects->projectDetailController();
    form->setDetail(&detail);
    projects->openNewProjectSheet();
    // Field 0 in section 0 is the project's name, which is also the title of its row.
    form->valueChangedForField(0, 0, QVariant("House"));
    view.takeCalls();
    form->didInvokeOkAction();
    ASSERT_EQ(projects->numberOfRowsInNavigationSection(0), 1);
    RecordingNavigationCell cell(BVIndexPath(0, 0));
    projects->configureNavigationCell(&cell, cell.path);
    EXPECT_EQ(cell.title, "House");
    EXPECT_TRUE(view.calls.contains("performSelectNavigationRowAtIndex 0"))
        << qPrintable(view.calls.join('\n'));
    EXPECT_TRUE(projects->editable());

    // A second one becomes the last row, and that row is selected.
    projects->openNewProjectSheet();
    form->valueChangedForField(0, 0, QVariant("Garden"));
    view.takeCalls();
    form->didInvokeOkAction();
    EXPECT_EQ(projects->numberOfRowsInNavigationSection(0), 2);
    EXPECT_TRUE(view.calls.contains("performSelectNavigationRowAtIndex 1"))
        << qPrintable(view.calls.join('\n'));
    // The form belongs to the tool and holds a plain pointer to the detail. The detail is declared
    // later and so destroyed first, which would leave that pointer dangling.
    form->setDetail(nullptr);
}
