// The task-list model: paths to tasks, the append position, the placeholder row and its task,
// and the inline-insert row surviving a refresh.
#include "ModelFixture.h"
#include "RecordingCells.h"

// Runs a model of two sections, d1 and d2 in section 0 and n1 and n2 in section 1, against a view
// that records the calls it gets. A row being inserted is id 0 in its list; its task is made when
// first asked for, and a refresh hands back the same object. A reload refills the lists, puts that
// row back and only then tells the view. Lists point back to the model as their delegate, and that
// link must end when either side goes.
TEST_F(ModelTest, PathsYieldTasksAndPathsBeyondTheSectionsAreSkipped)
{
    EXPECT_EQ(model->taskAtIndexPath({0, 1})->oid(), d2->oid());
    EXPECT_EQ(model->taskAtIndexPath({2, 0}), nullptr);
    EXPECT_EQ(model->taskAtIndexPath({0, 3}), nullptr);
    EXPECT_EQ(model->taskListForSection(2), nullptr);
    EXPECT_EQ(model->taskListForSection(-1), nullptr);
    // Answers come in the order asked, not in path order: {1, 1} gives n2 before {0, 0} gives d1,
    // while section 5 and row 9 add no null entries.
    const auto tasks = model->tasksForIndexPaths({{1, 1}, {5, 0}, {0, 0}, {0, 9}});
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0]->oid(), n2->oid());
    EXPECT_EQ(tasks[1]->oid(), d1->oid());
}

TEST_F(ModelTest, AppendPositionInEachDirection)
{
    // The section passed in does not decide the answer: asking for 0 gives the end of the last
    // section, row 2 after n1 and n2.
    EXPECT_EQ(model->indexPathForAppendPositionInSection(0), BVIndexPath(1, 2));
    model->setReverseInsertionDirection(true);
    EXPECT_EQ(model->indexPathForAppendPositionInSection(1), BVIndexPath(0, 0));

    TestTasksModel empty([] { return std::vector<std::shared_ptr<BVTaskList>>(); },
                         [](const BVTask&) -> int64_t { return 0; });
    // With no sections there is no last one to append to, yet the reverse direction still answers
    // the very first position.
    EXPECT_EQ(empty.indexPathForAppendPositionInSection(0), std::nullopt);
    empty.setReverseInsertionDirection(true);
    EXPECT_EQ(empty.indexPathForAppendPositionInSection(0), BVIndexPath(0, 0));
}

TEST_F(ModelTest, ThePlaceholderRowGetsAnActionableTaskOnlyFromItsOwnLists)
{
    model->insertPlaceholderObjectAtIndexPath({1, 1});
    EXPECT_TRUE(model->taskAtIndexPathIsPlaceholder({1, 1}));
    EXPECT_FALSE(model->taskAtIndexPathIsPlaceholder({1, 0}));
    EXPECT_EQ(model->indexPathOfPlaceholderTask(), std::nullopt) << "no task asked for yet";
    const auto task = model->taskAtIndexPath({1, 1});
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->oid(), 0);
    EXPECT_EQ(task->status(), 2);
    EXPECT_EQ(model->indexPathOfPlaceholderTask(), BVIndexPath(1, 1));

    BVTaskList stranger({0});
    EXPECT_EQ(model->createPlaceholderTaskForIndex(stranger, 0), nullptr);
    // Naming the model as delegate is not enough; the list must also be among the model's own.
    stranger.setDelegate(model);
    EXPECT_EQ(stranger.taskAtIndex(0), nullptr);
}

TEST_F(ModelTest, ListsLeavingTheModelForgetIt)
{
    // This shared pointer keeps the list alive after the reload drops it, so its delegate can
    // still be read.
    auto kept = std::static_pointer_cast<BVTaskList>(model->objectLists().at(1));
    EXPECT_NE(kept->delegate(), nullptr);
    model->reloadData();
    EXPECT_EQ(kept->delegate(), nullptr);
    auto replacement = std::make_shared<BVTaskList>();
    auto current = std::static_pointer_cast<BVTaskList>(model->objectLists().at(0));
    model->replaceObjectListForSection(0, replacement);
    EXPECT_EQ(current->delegate(), nullptr);
    EXPECT_NE(replacement->delegate(), nullptr);
    view.setController(nullptr);
    controller.reset();
    model.reset();
    EXPECT_EQ(replacement->delegate(), nullptr);
}

TEST_F(ModelTest, ARefreshKeepsTheRowBeingTypedIn)
{
    model->insertPlaceholderObjectAtIndexPath({1, 1});
    // Asking for the task creates it, giving the refresh an object to preserve.
    const auto unsaved = model->taskAtIndexPath({1, 1});
    RecordingTaskCell cell({1, 1});
    cell.typedName = QStringLiteral("Call the pl");
    view.cells.insert({1, 1}, &cell);
    // A sync run meanwhile added a next task before the row.
    auto synced = addTask("synced");
    nextTasks = {synced, n1, n2};
    std::optional<BVIndexPath> placeholderWhenReloaded;
    view.onReloadOverviewData
        = [&] { placeholderWhenReloaded = model->indexPathForObjectWithId(0); };
    // Empties the record, so the last check sees the reload's calls alone.
    view.takeCalls();

    EXPECT_TRUE(model->reloadData());

    // The row keeps its path, not its neighbours: it stood between n1 and n2 and now follows
    // synced.
    EXPECT_EQ(section(1), std::vector<int64_t>({synced->oid(), 0, n1->oid(), n2->oid()}));
    EXPECT_EQ(model->taskAtIndexPath({1, 1}), unsaved) << "the same unsaved task";
    EXPECT_EQ(unsaved->name(), QStringLiteral("Call the pl")) << "the typed text reached it";
    EXPECT_EQ(placeholderWhenReloaded, BVIndexPath(1, 1)) << "back before the view reloads";
    EXPECT_EQ(view.takeCalls(), QStringList {"reloadOverviewData"});
}

TEST_F(ModelTest, ARefreshClampsTheRowIntoWhatRemains)
{
    model->insertPlaceholderObjectAtIndexPath({1, 2});
    const auto unsaved = model->taskAtIndexPath({1, 2});
    // Section 1 stays but is empty, so row 2 is clamped to row 0.
    nextTasks = {};
    ASSERT_TRUE(model->reloadData());
    EXPECT_EQ(section(1), std::vector<int64_t> {0});
    EXPECT_EQ(model->taskAtIndexPath({1, 0}), unsaved);
}

TEST_F(ModelTest, AReloadThatChangesWhatIsShownDropsTheRow)
{
    model->insertPlaceholderObjectAtIndexPath({1, 1});
    model->taskAtIndexPath({1, 1});
    ASSERT_TRUE(model->reloadDataDroppingPlaceholder());
    EXPECT_EQ(model->indexPathForObjectWithId(0), std::nullopt);
    EXPECT_EQ(section(1), ids({n1, n2}));
}

TEST_F(ModelTest, AFailedRefillTellsNobody)
{
    // The refill returns false before it removes any list.
    model->fails = true;
    EXPECT_FALSE(model->reloadData());
    EXPECT_TRUE(view.takeCalls().isEmpty());
}
