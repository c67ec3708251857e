// BVTasksByCategoryOverviewController: choosing, ordering, deleting categories and dropping on
// them.
#include "overview/BVTasksByCategoryOverviewController.h"

#include "overview/BVApplicationDelegate.h"
#include "overview/BVCategoriesOverviewModel.h"
#include "overview/BVCategoryDetailController.h"
#include "overview/BVCategoryTasksOverviewModel.h"
#include "overview/BVManualOrder.h"
#include "overview/BVOverview.h"
#include "overview/BVOverviewNavigationCell.h"

#include "core/Log.h"
#include "model/BVCategory.h"
#include "model/BVCategoryList.h"
#include "model/BVIndicatorManager.h"
#include "model/BVObjectManager.h"
#include "model/BVTask.h"
#include "values/BVLocalizable.h"
#include "values/EXLocalizable.h"

#include <algorithm>

namespace {
// Only categories of this type are the user's own; WaitingFor (0) and ToDos (1) stay.
constexpr int64_t kUserCategoryType = 2;

QString describe(const BVIndexPath& path)
{
    return QStringLiteral("(%1,%2)").arg(path.section()).arg(path.row());
}
} // namespace

BVTasksByCategoryOverviewController::BVTasksByCategoryOverviewController()
{
    setConfigureShowAllScoping(false);
    setShowAll(true);
    setShowAllDue(true);
}

std::shared_ptr<BVOverviewModel> BVTasksByCategoryOverviewController::createNavigationModel()
{
    return std::make_shared<BVCategoriesOverviewModel>();
}

std::shared_ptr<BVOverviewModel> BVTasksByCategoryOverviewController::createOverviewModel()
{
    return std::make_shared<BVCategoryTasksOverviewModel>();
}

// The cast answers null both when there is no navigation model yet and when it is of another type,
// so the result needs a test before use.
BVCategoriesOverviewModel* BVTasksByCategoryOverviewController::categoriesModel() const
{
    return dynamic_cast<BVCategoriesOverviewModel*>(navigationModel().get());
}

BVCategoryTasksOverviewModel* BVTasksByCategoryOverviewController::categoryTasksModel() const
{
    return dynamic_cast<BVCategoryTasksOverviewModel*>(overviewModel().get());
}

void BVTasksByCategoryOverviewController::overviewDidLoad()
{
    BVTasksTodayOverviewController::overviewDidLoad();
    // Set after the base class has loaded, so that this choice stands over whatever the base
    // chose.
    setShowNotes(false);
}

void BVTasksByCategoryOverviewController::overviewDidAppear()
{
    BVTasksTodayOverviewController::overviewDidAppear();
    BVCategoriesOverviewModel* categories = categoriesModel();
    BVCategoryList* list = categories ? categories->categoriesAndNextTasks() : nullptr;
    // The category can be set before the view has a selected row, because didReloadDataForModel
    // chooses one without touching the pane. Here the pane catches up; a row that is already
    // selected is left alone.
    const auto shown = shownCategory();
    BVOverview* view = overview();
    if (!view || !list || !shown || view->selectedNavigationRow())
        return;
    const int64_t index = list->indexForCategoryId(shown->oid());
    // A negative index means that the list no longer holds the shown category; then no row is
    // selected.
    if (index >= 0)
        view->selectNavigationRowAtIndex(index);
}

// Called for both models, which are told apart by address. The base class is called last, so it
// already finds the category chosen and the title set.
void BVTasksByCategoryOverviewController::didReloadDataForModel(BVOverviewModel& model)
{
    BVCategoryTasksOverviewModel* tasks = categoryTasksModel();
    if (&model == navigationModel().get()) {
        // The reporting model is the navigation model itself, so it exists and categoriesModel()
        // is used without a null test.
        BVCategoryList* list = categoriesModel()->categoriesAndNextTasks();
        // Only a missing category is filled in. A later reload therefore keeps the person's
        // choice, while the null left by deleteSelectedCategory() may be replaced by the first
        // category.
        if (tasks && !tasks->category() && list && list->count() > 0)
            tasks->setCategory(list->categoryAtIndex(0));
    } else if (tasks && &model == tasks && overview()) {
        overview()->setOverviewTitle(overviewTitle());
    }
    BVTasksTodayOverviewController::didReloadDataForModel(model);
}

void BVTasksByCategoryOverviewController::configureNavigationCell(BVOverviewCell* cell,
                                                                  const BVIndexPath& path)
{
    // Both the cell type and the category are checked before anything is set, so a cell of another
    // kind or a path without a category stays as it was.
    auto* row = dynamic_cast<BVOverviewNavigationCell*>(cell);
    BVCategoriesOverviewModel* categories = categoriesModel();
    const auto category = categories ? categories->categoryAtIndexPath(path) : nullptr;
    if (!row || !category)
        return;
    row->setTitle(BVLocalizable::localizeName(category->name()));
    row->setIndicatorImage(
        BVImageMapEntry(BVIndicatorManager::iconMap(), category->indicator()));
    // The description is set in all three cases, so a cell filled before keeps no old text: none
    // for 0, the OneNextTask text for 1, and for 5 the number followed by the CountNextTasks text.
    const int64_t next = categories->nextTasksCountAtIndexPath(path);
    if (next <= 0)
        row->setDescription(QString(QLatin1String("")));
    else if (next == 1)
        row->setDescription(EXLocalizable::localize(QStringLiteral("OneNextTask")));
    else
        row->setDescription(QStringLiteral("%1 %2").arg(
            QString::number(next), EXLocalizable::localize(QStringLiteral("CountNextTasks"))));
    const int64_t due = categories->dueTasksCountAtIndexPath(path);
    // A count of 0 gives a null string rather than a badge reading "0".
    row->setBadgeText(due != 0 ? QString::number(due) : QString());
}

void BVTasksByCategoryOverviewController::navigationDidSelectRowAtIndexPath(
    const BVIndexPath& path)
{
    BVCategoryTasksOverviewModel* tasks = categoryTasksModel();
    const auto category = categoryAtRow(path);
    if (!tasks || !category)
        return;
    // The category must be set before the reload, which fetches the tasks of the category the
    // model holds at that moment.
    tasks->setCategory(category);
    tasks->reloadDataDroppingPlaceholder();
    // An open info panel follows the selection; a closed one is not opened by a single click, only
    // by a double one.
    if (overview() && overview()->detailInfoIsVisible())
        showCategoryDetailsForRow(path);
    if (BVApplicationDelegate* application = BVApplicationDelegate::instance())
        application->updateStatusBar();
}

void BVTasksByCategoryOverviewController::navigationDidDoubleSelectRowAtIndexPath(
    const BVIndexPath& path)
{
    showCategoryDetailsForRow(path);
}

void BVTasksByCategoryOverviewController::showCategoryDetailsForRow(const BVIndexPath& path)
{
    const auto category = categoryAtRow(path);
    if (!category || !overview())
        return;
    const auto& form = categoryDetailController();
    form->setInfoMode(true);
    form->setCategory(category);
    overview()->showDetailInfoWithController(form);
}

// ---- Deleting ------------------------------------------------------------------------------

bool BVTasksByCategoryOverviewController::deletableCategoryAtIndexPath(
    const std::optional<BVIndexPath>& path) const
{
    // No path, and a path without a category, both end as a null category and so answer false.
    const auto category = path ? categoryAtRow(*path) : nullptr;
    return category && category->type() == kUserCategoryType;
}

// The path passed in is ignored: the selected row decides, here and again in
// deleteSelectedCategory(). Nothing is deleted yet; the sheet's answer arrives in
// confirmationSheet().
void BVTasksByCategoryOverviewController::navigationCommitEditingStyle(int32_t style,
                                                                       const BVIndexPath&)
{
    if (style != BVEditingStyleDelete || !overview())
        return;
    if (deletableCategoryAtIndexPath(overview()->selectedNavigationRow()))
        showSheet(BVSheetProjectsAndCategories, "DeleteCategoryTitle",
                  "DeleteCategoryDescription", "Delete");
}

void BVTasksByCategoryOverviewController::confirmationSheet(int64_t sheetId, int64_t button)
{
    // Sheets with other ids belong to the inherited commands and go on to the base class.
    if (sheetId != BVSheetProjectsAndCategories) {
        BVTasksTodayOverviewController::confirmationSheet(sheetId, button);
        return;
    }
    // Any other button closes the matter without a change.
    if (button == 1)
        deleteSelectedCategory();
}

void BVTasksByCategoryOverviewController::deleteSelectedCategory()
{
    BVOverview* view = overview();
    BVCategoriesOverviewModel* categories = categoriesModel();
    BVCategoryTasksOverviewModel* tasks = categoryTasksModel();
    const auto selected = view ? view->selectedNavigationRow() : std::nullopt;
    // Checked again although the sheet was only shown for a deletable row, because the selection
    // is read afresh and may differ from the one the person was asked about.
    if (!categories || !tasks || !deletableCategoryAtIndexPath(selected))
        return;
    // The shared pointer keeps the category alive through the reload below, and its id is still
    // needed after the delete.
    const auto category = categoryAtRow(*selected);
    // When the delete fails, the shown category, the lists and the selection all stay as they are.
    if (!BVObjectManager::deleteCategory(*category))
        return;
    // Compared by id, as the two models may hold different objects for the same category.
    const bool wasShown = tasks->category() && tasks->category()->oid() == category->oid();
    if (wasShown)
        tasks->setCategory(nullptr);
    // The list has to be reread before it is counted, or the count would still include the deleted
    // category.
    categories->reloadData();
    BVCategoryList* list = categories->categoriesAndNextTasks();
    const int64_t count = list ? list->count() : 0;
    // The row number stays, limited to the new last row. Of four categories, deleting row 1 leaves
    // three and selects min(1, 2) = 1, the one that followed; deleting row 3 selects min(3, 2) =
    // 2. With no category left there is no row to select, so the task list is reloaded directly to
    // drop the old tasks.
    if (count > 0)
        view->performSelectNavigationRowAtIndex(std::min(selected->row(), count - 1));
    else if (wasShown)
        tasks->reloadDataDroppingPlaceholder();
}

// ---- Reordering categories -----------------------------------------------------------------

void BVTasksByCategoryOverviewController::navigationBeginMovingRows()
{
    // A move runs through three calls: this one sets up the index list for the current number of
    // rows, navigationMoveRowAtIndexPath() changes it for each step, and
    // navigationCommitMovingRows() stores the result.
    BVCategoryList* list
        = categoriesModel() ? categoriesModel()->categoriesAndNextTasks() : nullptr;
    BVManualOrder::begin(reorderedCategoryIndexes_, list ? list->count() : 0);
    platform::log(QStringLiteral("Categories: moving categories begins"));
}

void BVTasksByCategoryOverviewController::navigationMoveRowAtIndexPath(const BVIndexPath& from,
                                                                       const BVIndexPath& to)
{
    // Only the index list changes here. The model keeps its old order until the commit, which is
    // why the former indexes can still be looked up there.
    BVManualOrder::move(reorderedCategoryIndexes_, from.row(), to.row());
    platform::log(QStringLiteral("Categories: category moved %1 -> %2").arg(describe(from),
                                                                           describe(to)));
}

void BVTasksByCategoryOverviewController::navigationCommitMovingRows()
{
    BVCategoriesOverviewModel* model = categoriesModel();
    BVCategoryList* list = model ? model->categoriesAndNextTasks() : nullptr;
    // Taking the order and emptying the member in one step keeps the member empty outside a move,
    // even when the method returns early below.
    const std::vector<int64_t> order = std::exchange(reorderedCategoryIndexes_, {});
    if (!list)
        return;
    platform::log(
        QStringLiteral("Categories: storing the order of %1 categories").arg(order.size()));
    // All categories are fetched before the first save, since the former indexes are only right
    // while the list has its old order. An index without a category is skipped.
    std::vector<std::shared_ptr<BVCategory>> ordered;
    for (int64_t former : order)
        if (auto category = list->categoryAtIndex(former))
            ordered.push_back(std::move(category));
    // Each category gets the same sequence, 0, so the new order is carried only by the order of
    // the saves. With the indexes {2, 0, 1} the former third category is saved first, then the
    // former first and second. Saving in another order would lose the person's arrangement.
    for (const auto& category : ordered) {
        category->setSequence(0);
        BVObjectManager::saveCategory(*category);
    }
    // The rows are in place already: the pane is not reloaded under them.
    const bool autoReload = autoReloadNavigationWhenDataReloaded();
    // Switched off only around the reload and then put back to its former value, which need not
    // have been true.
    setAutoReloadNavigationWhenDataReloaded(false);
    // The model still needs the reload: rows are looked up by index, and its list would otherwise
    // keep the old order under the rearranged rows.
    model->reloadData();
    setAutoReloadNavigationWhenDataReloaded(autoReload);
}

// ---- Drops ---------------------------------------------------------------------------------

bool BVTasksByCategoryOverviewController::navigationWillDropSourceIndexPaths(
    const QList<BVIndexPath>& paths, BVOverview* source, const BVIndexPath& path)
{
    // Refused when the row has no category, when it is the category already shown, whose tasks
    // would not change, or when no dragged row yields a task of this tool. While no category is
    // shown, any category row can be the target.
    const auto target = categoryAtRow(path);
    const auto shown = shownCategory();
    const bool allowed = target && (!shown || shown->oid() != target->oid())
        && !BVManualOrder::ownDraggedTasks(source, overview(), paths).empty();
    platform::log(QStringLiteral("Categories: %1 rows over category row %2: %3")
                      .arg(paths.size())
                      .arg(path.row())
                      .arg(allowed ? QStringLiteral("accepted") : QStringLiteral("refused")));
    return allowed;
}

bool BVTasksByCategoryOverviewController::navigationDidDropSourceIndexPaths(
    const QList<BVIndexPath>& paths, BVOverview* source, const BVIndexPath& path)
{
    // The same test as while hovering is run again, because the lists may have changed before the
    // drop. It also guarantees that target below is not null.
    if (!navigationWillDropSourceIndexPaths(paths, source, path))
        return false;
    const auto target = categoryAtRow(path);
    const auto tasks = BVManualOrder::ownDraggedTasks(source, overview(), paths);
    // Only the category reference is changed on each task. The number saved goes to the log alone:
    // the drop answers true even when it is lower than the number of tasks.
    const int64_t moved = BVManualOrder::saveEach(
        tasks, [&](BVTask& task) { task.setCategoryRef(target->oid()); });
    platform::log(QStringLiteral("Categories: %1 of %2 tasks moved to a category")
                      .arg(moved)
                      .arg(tasks.size()));
    // Moved tasks no longer belong to the shown category, so the list is reread to let their rows
    // go.
    if (BVTasksOverviewModel* model = tasksModel())
        model->reloadData();
    updateAllBadges();
    return true;
}

bool BVTasksByCategoryOverviewController::navigationWillDropTexts(const QStringList& texts,
                                                                  const BVIndexPath& path)
{
    platform::log(QStringLiteral("Categories: %1 texts over category row %2")
                      .arg(texts.size())
                      .arg(path.row()));
    // The row is not examined while hovering; navigationDidDropTexts() refuses a row without a
    // category.
    return !texts.isEmpty();
}

bool BVTasksByCategoryOverviewController::navigationDidDropTexts(const QStringList& texts,
                                                                 const BVIndexPath& path)
{
    const auto category = categoryAtRow(path);
    if (!category || texts.isEmpty())
        return false;
    // The callback gives each new task the category of the row it was dropped on, which need not
    // be the shown category.
    const int64_t added = BVManualOrder::addTasksFromTexts(
        texts, [&](BVTask& task) { task.setCategoryRef(category->oid()); });
    platform::log(QStringLiteral("Categories: %1 tasks added from dropped text").arg(added));
    if (BVTasksOverviewModel* model = tasksModel())
        model->reloadData();
    updateAllBadges();
    return true;
}

// Null before the task model exists and while no category has been chosen.
std::shared_ptr<BVCategory> BVTasksByCategoryOverviewController::shownCategory() const
{
    BVCategoryTasksOverviewModel* tasks = categoryTasksModel();
    return tasks ? tasks->category() : nullptr;
}

// Null when there is no model or the path leads to no category; callers treat both alike.
std::shared_ptr<BVCategory>
BVTasksByCategoryOverviewController::categoryAtRow(const BVIndexPath& path) const
{
    BVCategoriesOverviewModel* categories = categoriesModel();
    return categories ? categories->categoryAtIndexPath(path) : nullptr;
}
