// The Categories tool: every category in the navigation pane with its counts, the chosen
// category's open tasks in Today's sections, deleting and ordering categories, and drops.
#include "RecordingCells.h"
#include "ToolsFixture.h"

#include "overview/BVCategoriesOverviewModel.h"
#include "overview/BVCategoryDetailController.h"
#include "overview/BVCategoryTasksOverviewModel.h"
#include "overview/BVTasksByCategoryOverviewController.h"

#include "model/BVCategoryList.h"

namespace {

// Runs the Categories tool against a recording view and stored tasks. SetUp adds two user
// categories with two tasks each to the built-in ones, and show creates the tool for a test. The
// tool works with two models, one for the category rows of the navigation pane and one for the
// tasks of the chosen category; selecting a row points the second at another category. The tests
// find rows by category id through rowOf, then compare the calls the view recorded and the tasks
// and categories read back from storage.
class CategoriesTest : public ToolsTest {
public:
    void SetUp() override
    {
        // Goes first, because the project and the helpers used below belong to the base fixture.
        ToolsTest::SetUp();
        calls = addCategory("Calls");
        errands = addCategory("Errands");
        const QDateTime today = EXDateFactory::today(EXCalendar::currentCalendar());
        // Calls: one next task and one due today; Errands: two next tasks, none due. (Only
        // tasks of active projects count.)
        inCategory(add("call mum", 2, active), calls);
        inCategory(add("call bank", 2, active, today), calls);
        inCategory(add("buy milk", 2, active), errands);
        inCategory(add("buy bread", 2, active), errands)->setAssignedToName("Ann");
        // inCategory had saved this task before the name was set, so it needs a second save. The
        // drop test later checks that "Ann" survives a change of category.
        ASSERT_TRUE(BVObjectManager::saveTask(*tasks["buy bread"]));
    }

    std::shared_ptr<BVCategory> addCategory(const QString& name)
    {
        auto category = BVObjectManager::newCategory();
        category->setName(name);
        // An EXPECT, because a googletest ASSERT can only be used in a function that returns
        // nothing, and this one returns the category.
        EXPECT_TRUE(BVObjectManager::addCategory(*category)) << qPrintable(name);
        return category;
    }
    // Saves the task and returns the same object, so a caller can go on setting fields; those then
    // need a save of their own.
    std::shared_ptr<BVTask> inCategory(const std::shared_ptr<BVTask>& task,
                                       const std::shared_ptr<BVCategory>& category)
    {
        task->setCategoryRef(category->oid());
        EXPECT_TRUE(BVObjectManager::saveTask(*task));
        return task;
    }
    // The row depends on the order of the categories, so tests ask for it instead of writing a
    // fixed number.
    int64_t rowOf(BVTasksByCategoryOverviewController& tool, int64_t categoryId)
    {
        return tool.categoriesModel()->categoriesAndNextTasks()->indexForCategoryId(categoryId);
    }
    // "title|description|badge" of the category's row.
    QString rowText(BVTasksByCategoryOverviewController& tool, int64_t categoryId)
    {
        // Empty parts stay visible between the bars: "Waiting For||" is a row with neither
        // description nor badge.
        RecordingNavigationCell cell(BVIndexPath(0, rowOf(tool, categoryId)));
        tool.configureNavigationCell(&cell, cell.path);
        return QStringList{cell.title, cell.description, cell.badgeText}.join('|');
    }
    QStringList storedCategoryOrder()
    {
        // Without this the order could come from the list the tool has just rearranged in memory,
        // which would not prove that it was stored.
        BVObjectManager::clearCategoryCaches();
        const BVCategoryList& list = BVObjectManager::categoriesAndNextTasks();
        QStringList names;
        for (int64_t i = 0; i < list.count(); ++i)
            names << list.categoryAtIndex(i)->name();
        return names;
    }

    std::shared_ptr<BVCategory> calls, errands;
};

} // namespace

TEST_F(CategoriesTest, TheFirstCategoryIsShownAndItsRowSelected)
{
    auto categories = show<BVTasksByCategoryOverviewController>();
    EXPECT_EQ(categories->navigationTitle(), "Categories");
    ASSERT_NE(categories->categoryTasksModel()->category(), nullptr);
    EXPECT_EQ(categories->categoryTasksModel()->category()->oid(),
              categories->categoriesModel()->categoriesAndNextTasks()->categoryIdAtIndex(0));
    EXPECT_TRUE(view.calls.contains("selectNavigationRowAtIndex 0"))
        << qPrintable(view.calls.join('\n'));

    // On the next appearance the shown category's row is selected again; none when it is gone.
    RecordingApplicationDelegate application;
    // The application recorder is created after the tool is shown, so its list holds only the
    // status bar update of this selection.
    categories->navigationDidSelectRowAtIndexPath(BVIndexPath(0, rowOf(*categories, calls->oid())));
    EXPECT_EQ(application.calls, QStringList("updateStatusBar"));
    EXPECT_EQ(categories->overviewTitle(), "Calls");
    EXPECT_TRUE(view.calls.contains("setOverviewTitle Calls"));
    // Drops the calls recorded so far, so the row selection found below must come from the new
    // appearance.
    view.takeCalls();
    categories->overviewWillAppear();
    categories->overviewDidAppear();
    EXPECT_TRUE(view.calls.contains(
        QStringLiteral("selectNavigationRowAtIndex %1").arg(rowOf(*categories, calls->oid()))));
    // Deleted past the tool, which still has this category as the shown one when it appears again.
    // It must then select no row at all.
    ASSERT_TRUE(BVObjectManager::deleteCategory(*calls));
    view.takeCalls();
    categories->overviewWillAppear();
    categories->overviewDidAppear();
    EXPECT_TRUE(view.calls.filter("selectNavigationRowAtIndex").isEmpty());
    // Unlike the projects, the task list stays editable.
    EXPECT_TRUE(categories->editable());
}

// A task due today counts in the badge and not among the next tasks. Calls has two tasks and reads
// "1 next task" with badge 1, from "call mum" and "call bank"; Errands has two next tasks and an
// empty badge.
TEST_F(CategoriesTest, RowsShowTheCountOfNextTasksAndABadgeOnlyForDueTasks)
{
    auto categories = show<BVTasksByCategoryOverviewController>();
    EXPECT_EQ(rowText(*categories, calls->oid()), "Calls|1 next task|1");
    EXPECT_EQ(rowText(*categories, errands->oid()), "Errands|2 next tasks|");
    EXPECT_EQ(rowText(*categories, waitingForId), "Waiting For||");

    categories->navigationDidSelectRowAtIndexPath(BVIndexPath(0, rowOf(*categories, calls->oid())));
    // The number after each name is the section: the task due today is in section 0 and the next
    // task in section 2, the section also used for the new row below.
    EXPECT_EQ(placed(), QStringList({"call bank=0", "call mum=2"}));
    // A new row belongs to the category; a changed task of another category has no place.
    const auto task = categories->createTaskForIndexPath(BVIndexPath(2, 1));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->categoryRef(), calls->oid());
    EXPECT_EQ(placedWhenChanged(), QStringList({"call bank=0", "call mum=2"}));
    // Next tasks keep the query's order: they cannot be moved.
    EXPECT_FALSE(categories->overviewCanMoveRowAtIndexPath(BVIndexPath(2, 0)));
    EXPECT_FALSE(categories->categoryTasksModel()->nextTasks()->supportsReordering());
}

TEST_F(CategoriesTest, OnlyUserCategoriesAreDeletedAfterTheSheet)
{
    auto categories = show<BVTasksByCategoryOverviewController>();
    for (int64_t builtIn : {waitingForId, toDosId}) {
        view.selectedNavigation = BVIndexPath(0, rowOf(*categories, builtIn));
        EXPECT_FALSE(categories->deletableCategoryAtIndexPath(view.selectedNavigation));
        view.takeCalls();
        categories->navigationCommitEditingStyle(BVEditingStyleDelete, *view.selectedNavigation);
        EXPECT_TRUE(view.calls.filter("showConfirmationSheet").isEmpty());
    }
    // With no row selected there is nothing to delete.
    EXPECT_FALSE(categories->deletableCategoryAtIndexPath(std::nullopt));

    // Errands is the last row: the row before it is selected afterwards.
    const int64_t row = rowOf(*categories, errands->oid());
    // Makes sure of the assumption above, since the check for row - 1 at the end is meant for the
    // case where no row follows the deleted one.
    ASSERT_EQ(row, categories->numberOfRowsInNavigationSection(0) - 1);
    view.selectedNavigation = BVIndexPath(0, row);
    view.takeCalls();
    categories->navigationCommitEditingStyle(BVEditingStyleDelete, *view.selectedNavigation);
    EXPECT_EQ(view.calls.filter("showConfirmationSheet"),
              QStringList("showConfirmationSheet 8|Delete Category|The category is deleted. Its "
                          "projects and tasks move to To-Dos.|Delete|Cancel"));
    const int badgeUpdates = badges->updates;
    // The commit above only opened the sheet. The category is deleted when the answer 1 comes
    // back.
    categories->confirmationSheet(BVSheetProjectsAndCategories, 1);
    EXPECT_EQ(BVObjectManager::categoryWithId(errands->oid()), nullptr);
    // The tasks outlive their category and are moved to To-Dos in storage, as the sheet's text
    // promises.
    EXPECT_EQ(storedTask("buy milk")->categoryRef(), toDosId);
    EXPECT_TRUE(view.calls.contains(QStringLiteral("performSelectNavigationRowAtIndex %1")
                                        .arg(row - 1)));
    // Badges are left alone here.
    EXPECT_EQ(badges->updates, badgeUpdates);
}

TEST_F(CategoriesTest, ReorderingStoresTheNewOrder)
{
    auto categories = show<BVTasksByCategoryOverviewController>();
    const QStringList before = storedCategoryOrder();
    // The two built-in categories and the two from SetUp; the expected order below needs exactly
    // four.
    ASSERT_EQ(before.size(), 4);
    view.takeCalls();
    categories->navigationBeginMovingRows();
    categories->navigationMoveRowAtIndexPath(BVIndexPath(0, 3), BVIndexPath(0, 0));
    // The source row counts in the order left by the first move. From A B C D the first move makes
    // D A B C, and this one takes A from row 1 to the end, as 9 is past the last row: D B C A.
    categories->navigationMoveRowAtIndexPath(BVIndexPath(0, 1), BVIndexPath(0, 9));
    categories->navigationCommitMovingRows();
    EXPECT_EQ(storedCategoryOrder(), QStringList({before[3], before[1], before[2], before[0]}));
    // The moves alone must leave the navigation pane right, without a reload after the commit.
    EXPECT_FALSE(view.calls.contains("reloadNavigationData")) << qPrintable(view.calls.join('\n'));
    // The indexes noted during the drag are gone after the commit, so they cannot leak into the
    // next one.
    EXPECT_TRUE(categories->reorderedCategoryIndexes().empty());
}

TEST_F(CategoriesTest, DropsOfRowsAndTexts)
{
    auto categories = show<BVTasksByCategoryOverviewController>();
    // Errands has to be the chosen category, or "buy bread" would have no index path in the task
    // model.
    categories->navigationDidSelectRowAtIndexPath(
        BVIndexPath(0, rowOf(*categories, errands->oid())));
    const BVIndexPath callsRow(0, rowOf(*categories, calls->oid()));
    const BVIndexPath errandsRow(0, rowOf(*categories, errands->oid()));
    const auto bread
        = categories->categoryTasksModel()->indexPathForObjectWithId(tasks["buy bread"]->oid());
    ASSERT_TRUE(bread);

    RecordingOverview other;
    auto today = std::make_shared<BVTasksTodayOverviewController>();
    other.setController(today);
    today->overviewDidLoad();
    today->overviewWillAppear();

    // The task is already in Errands, so a drop on that row would change nothing and is refused.
    EXPECT_FALSE(categories->navigationWillDropSourceIndexPaths({*bread}, &view, errandsRow));
    // An index path means something only together with the view it came from. This one was taken
    // from the tool's own list, so with the Today view as its source it must not move the task.
    EXPECT_FALSE(categories->navigationDidDropSourceIndexPaths({*bread}, &other, callsRow));
    EXPECT_EQ(storedTask("buy bread")->categoryRef(), errands->oid());
    EXPECT_TRUE(categories->navigationWillDropSourceIndexPaths({*bread}, &view, callsRow));
    EXPECT_TRUE(categories->navigationDidDropSourceIndexPaths({*bread}, &view, callsRow));
    // Read back from storage to show that only the category changed, while the assigned name and
    // the project stayed.
    const auto moved = storedTask("buy bread");
    EXPECT_EQ(moved->categoryRef(), calls->oid());
    EXPECT_EQ(moved->assignedToName(), "Ann");
    EXPECT_EQ(moved->projectRef(), active->oid());
    // Errands is still the chosen category, so the moved task must have left the list without the
    // tool appearing anew.
    EXPECT_FALSE(
        categories->categoryTasksModel()->indexPathForObjectWithId(tasks["buy bread"]->oid()));

    // Row 99 has no category to take the text, so the drop reports failure.
    EXPECT_FALSE(categories->navigationDidDropTexts({"Nowhere"}, BVIndexPath(0, 99)));
    EXPECT_TRUE(categories->navigationDidDropTexts({"Call the plumber"}, callsRow));
    QStringList inCalls;
    // The test has no id for the task made from the text, so it walks through all stored tasks and
    // keeps those of Calls. A failed listing counts as empty, and the check for the plumber then
    // fails.
    for (int64_t id : BVTask::listAllWithBroker(*db.broker).value_or(BVTask::IdList()))
        if (const auto task = BVObjectManager::taskWithId(id); task->categoryRef() == calls->oid())
            inCalls << task->name();
    EXPECT_TRUE(inCalls.contains("Call the plumber")) << qPrintable(inCalls.join(','));
    EXPECT_FALSE(inCalls.contains("Nowhere"));
}

TEST_F(CategoriesTest, SelectingAndDoubleSelectingShowTheCategoryInTheInfoPanel)
{
    auto categories = show<BVTasksByCategoryOverviewController>();
    // A single selection fills the panel only while it is visible; a double selection shows the
    // category even when it is hidden, as the end of this test checks.
    view.detailInfoVisible = true;
    categories->navigationDidSelectRowAtIndexPath(BVIndexPath(0, rowOf(*categories, calls->oid())));
    auto form = std::dynamic_pointer_cast<BVCategoryDetailController>(view.shownDetail);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->infoMode());
    EXPECT_EQ(form->category()->oid(), calls->oid());
    view.detailInfoVisible = false;
    // Cleared so that the form from the first selection cannot pass for a newly shown one.
    view.shownDetail.reset();
    categories->navigationDidSelectRowAtIndexPath(
        BVIndexPath(0, rowOf(*categories, errands->oid())));
    EXPECT_EQ(view.shownDetail, nullptr);
    categories->navigationDidDoubleSelectRowAtIndexPath(
        BVIndexPath(0, rowOf(*categories, errands->oid())));
    form = std::dynamic_pointer_cast<BVCategoryDetailController>(view.shownDetail);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->category()->oid(), errands->oid());
}
