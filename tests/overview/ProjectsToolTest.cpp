// The Projects tool over the list tools' world: the projects not done in the navigation pane,
// the chosen project's open tasks in Today's sections, and where changes go.
#include "RecordingCells.h"
#include "ToolsFixture.h"

#include "overview/BVProjectTasksOverviewModel.h"
#include "overview/BVProjectsOverviewModel.h"
#include "overview/BVTasksByProjectOverviewController.h"

#include "model/BVProjectList.h"

namespace {

// The navigation rows as the pane shows them: "title (next task)".
QStringList navigationRows(BVTasksByProjectOverviewController& tool)
{
    QStringList rows;
    for (int64_t row = 0; row < tool.numberOfRowsInNavigationSection(0); ++row) {
        RecordingNavigationCell cell(BVIndexPath(0, row));
        tool.configureNavigationCell(&cell, cell.path);
        rows << QStringLiteral("%1 (%2)").arg(cell.title, cell.description);
    }
    return rows;
}

int64_t rowOf(BVTasksByProjectOverviewController& tool, const BVProject& project)
{
    return tool.projectsModel()->projectsAndNextTasks()->indexForProjectId(project.oid());
}

} // namespace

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
    ASSERT_TRUE(BVObjectManager::saveProject(*active));
    projects->navigationDidSelectRowAtIndexPath(BVIndexPath(0, rowOf(*projects, *active)));
    const auto task = projects->createTaskForIndexPath(BVIndexPath(2, 0));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->projectRef(), active->oid());
    EXPECT_EQ(task->categoryRef(), active->categoryRef());
    EXPECT_EQ(task->priority(), 0);
}

TEST_F(ToolsTest, OnlyProjectsNotDoneHaveARow)
{
    auto projects = show<BVTasksByProjectOverviewController>();
    BVProjectsOverviewModel& model = *projects->projectsModel();
    for (int64_t status : {2, 3, 9}) {
        SCOPED_TRACE(status);
        model.reloadData();
        ASSERT_GE(rowOf(*projects, *idle), 0);
        idle->setStatus(status);
        model.didUpdateObject(*idle);
        EXPECT_LT(rowOf(*projects, *idle), 0);
    }
    // Started again, it comes back.
    idle->setStatus(1);
    model.didUpdateObject(*idle);
    EXPECT_GE(rowOf(*projects, *idle), 0);
}
