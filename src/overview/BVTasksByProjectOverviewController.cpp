// BVTasksByProjectOverviewController: choosing a project and showing its rows.
#include "overview/BVTasksByProjectOverviewController.h"

#include "overview/BVManualOrder.h"
#include "overview/BVOverview.h"
#include "overview/BVOverviewNavigationCell.h"
#include "overview/BVProjectTasksOverviewModel.h"
#include "overview/BVProjectsOverviewModel.h"

#include "core/Log.h"
#include "model/BVCategory.h"
#include "model/BVIndicatorManager.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVProjectList.h"
#include "model/BVTask.h"
#include "model/BVTaskList.h"
#include "values/BVLocalizable.h"

#include <algorithm>

namespace {
// The indicator code of the Miscellaneous project.
constexpr int64_t kMiscellaneousIndicator = 101;
// The type of the Miscellaneous project, which cannot be deleted.
constexpr int64_t kMiscellaneousType = 0;

// Used for log lines only.
QString describe(const BVIndexPath& path)
{
    return QStringLiteral("(%1,%2)").arg(path.section()).arg(path.row());
}
} // namespace

// Tasks are not narrowed by scope here: the switch for it is left out, and both show-all settings
// are on from the start.
BVTasksByProjectOverviewController::BVTasksByProjectOverviewController()
{
    setConfigureShowAllScoping(false);
    setShowAllDue(true);
    setShowAll(true);
}

std::shared_ptr<BVOverviewModel> BVTasksByProjectOverviewController::createNavigationModel()
{
    return std::make_shared<BVProjectsOverviewModel>();
}

std::shared_ptr<BVOverviewModel> BVTasksByProjectOverviewController::createOverviewModel()
{
    return std::make_shared<BVProjectTasksOverviewModel>();
}

// Null when the navigation model is not there yet or is of another type, so the result needs a
// test before use.
BVProjectsOverviewModel* BVTasksByProjectOverviewController::projectsModel() const
{
    return dynamic_cast<BVProjectsOverviewModel*>(navigationModel().get());
}

BVProjectTasksOverviewModel* BVTasksByProjectOverviewController::projectTasksModel() const
{
    return dynamic_cast<BVProjectTasksOverviewModel*>(overviewModel().get());
}

void BVTasksByProjectOverviewController::overviewDidLoad()
{
    // The base class loads first, so that the two settings after it have the last word.
    BVTasksTodayOverviewController::overviewDidLoad();
    setShowDueWeekday(false);
    setShowNotes(true);
}

void BVTasksByProjectOverviewController::overviewDidAppear()
{
    BVTasksTodayOverviewController::overviewDidAppear();
    BVProjectsOverviewModel* projects = projectsModel();
    BVProjectList* list = projects ? projects->projectsAndNextTasks() : nullptr;
    // Done before the early return below, so that an empty project list also makes the view not
    // editable.
    updateEditableFromProjects();
    if (!list || list->count() == 0)
        return;
    BVOverview* view = overview();
    BVProjectTasksOverviewModel* tasks = projectTasksModel();
    // Only a pane without a selection is changed; a row that is already selected stays so,
    // whatever project is shown.
    if (!view || !tasks || !tasks->project() || view->selectedNavigationRow())
        return;
    // The row is found by the project's id. A negative index means the list does not hold the
    // project, and then nothing is selected.
    const int64_t index = list->indexForProjectId(tasks->project()->oid());
    if (index >= 0)
        view->selectNavigationRowAtIndex(index);
}

// Serves both models, told apart by address. The project, the editable state and the title are
// settled before the base class handles the reload.
void BVTasksByProjectOverviewController::didReloadDataForModel(BVOverviewModel& model)
{
    BVProjectTasksOverviewModel* tasks = projectTasksModel();
    if (&model == navigationModel().get()) {
        // The navigation model is the one reporting, so projectsModel() is used without a null
        // test.
        BVProjectList* list = projectsModel()->projectsAndNextTasks();
        // A project is chosen only when none is set: later reloads keep the current one, and an
        // empty list leaves it null.
        if (tasks && !tasks->project() && list && list->count() > 0)
            tasks->setProject(list->projectAtIndex(0));
        // Each reload can bring the first project or take the last one away, so the editable state
        // is worked out again here.
        updateEditableFromProjects();
    } else if (tasks && &model == tasks) {
        // The project may be null at this point, when the tasks are reloaded after the only
        // project was deleted.
        setOverviewProjectTitleAndStatus(tasks->project());
    }
    BVTasksTodayOverviewController::didReloadDataForModel(model);
}

void BVTasksByProjectOverviewController::configureNavigationCell(BVOverviewCell* cell,
                                                                 const BVIndexPath& path)
{
    auto* row = dynamic_cast<BVOverviewNavigationCell*>(cell);
    BVProjectsOverviewModel* projects = projectsModel();
    // The list is taken by the path's section and then read by row; the same list and row give
    // both the project and its next task, so the two always match.
    BVProjectList* list = projects ? projects->projectListForSection(path.section()) : nullptr;
    const auto project = list ? list->projectAtIndex(path.row()) : nullptr;
    // A project can only come from a list, so after this test list is known to be set as well.
    if (!row || !project)
        return;
    row->setTitle(BVLocalizable::localizeName(project->name()));
    const auto next = list->nextTaskAtIndex(path.row());
    // A project without a next task gets a null description, which also clears text the cell had
    // before.
    row->setDescription(next ? next->name() : QString());
    row->setBadgeText(QString());
    std::shared_ptr<BVImage> indicator;
    // The order of the tests matters: the Miscellaneous indicator wins even when that project has
    // a category. Otherwise a category that is found gives its overlay icon, and a project whose
    // category is not found gets the plain one.
    if (project->indicator() == kMiscellaneousIndicator) {
        indicator = BVIndicatorManager::iconIndicatorProjectMiscellaneous();
    } else if (const auto category = BVObjectManager::categoryWithId(project->categoryRef())) {
        indicator
            = BVImageMapEntry(BVIndicatorManager::iconProjectOverlayMap(), category->indicator());
    } else {
        indicator = BVIndicatorManager::iconIndicatorProject();
    }
    row->setIndicatorImage(indicator);
}

void BVTasksByProjectOverviewController::navigationDidSelectRowAtIndexPath(const BVIndexPath& path)
{
    BVProjectsOverviewModel* projects = projectsModel();
    BVProjectTasksOverviewModel* tasks = projectTasksModel();
    const auto project = projects ? projects->projectAtIndexPath(path) : nullptr;
    if (!tasks || !project)
        return;
    // The project goes in before the reload, because the reload fetches the tasks of whichever
    // project the model holds.
    tasks->setProject(project);
    tasks->reloadDataDroppingPlaceholder();
    // An info panel that is open moves on to the new project; a closed one stays closed until a
    // double click.
    if (overview() && overview()->detailInfoIsVisible())
        showProjectDetailsForRow(path);
}

void BVTasksByProjectOverviewController::navigationDidDoubleSelectRowAtIndexPath(
    const BVIndexPath& path)
{
    showProjectDetailsForRow(path);
}

void BVTasksByProjectOverviewController::showProjectDetailsForRow(const BVIndexPath& path)
{
    // A path without a project leaves the panel as it is.
    const auto project = projectAtRow(path);
    if (!project || !overview())
        return;
    const auto& form = projectDetailController();
    form->setInfoMode(true);
    form->setProject(project);
    overview()->showDetailInfoWithController(form);
}

// ---- Deleting ------------------------------------------------------------------------------

bool BVTasksByProjectOverviewController::deletableProjectAtIndexPath(
    const std::optional<BVIndexPath>& path) const
{
    // A missing path or project gives null and so answers false; the type is read only from a
    // project that was found.
    const auto project = path ? projectAtRow(*path) : nullptr;
    return project && project->type() != kMiscellaneousType;
}

// The path argument is not used: the selected row is the one asked about and, after the answer,
// the one deleted. The sheet only asks; confirmationSheet() receives the button.
void BVTasksByProjectOverviewController::navigationCommitEditingStyle(int32_t style,
                                                                      const BVIndexPath&)
{
    if (style != BVEditingStyleDelete || !overview())
        return;
    if (deletableProjectAtIndexPath(overview()->selectedNavigationRow()))
        showSheet(BVSheetProjectsAndCategories, "DeleteProjectTitle", "DeleteProjectDescription",
                  "Delete");
}

// The status may need a confirmation first. Its answer comes back through confirmationSheet() as
// BVSheetCompleteProject, where the shown project is looked up again.
void BVTasksByProjectOverviewController::overviewStatusIconSelected()
{
    advanceOverviewProjectStatusWithConfirmation(shownProject());
}

void BVTasksByProjectOverviewController::confirmationSheet(int64_t sheetId, int64_t button)
{
    // The two sheets act on different projects: completing concerns the project shown in the task
    // list, deleting the one selected in the navigation pane. Other ids go to the base class.
    switch (sheetId) {
    case BVSheetCompleteProject:
        handleAdvanceOverviewProjectStatusConfirmation(shownProject(), button);
        return;
    case BVSheetProjectsAndCategories:
        // Only the default button deletes; any other one ends here without a change.
        if (button == 1)
            deleteSelectedProject();
        return;
    default:
        BVTasksTodayOverviewController::confirmationSheet(sheetId, button);
    }
}

void BVTasksByProjectOverviewController::deleteSelectedProject()
{
    BVOverview* view = overview();
    BVProjectsOverviewModel* projects = projectsModel();
    BVProjectTasksOverviewModel* tasks = projectTasksModel();
    const auto selected = view ? view->selectedNavigationRow() : std::nullopt;
    // The selection is read anew after the sheet was answered, so whether it can be deleted is
    // tested again. This also keeps an empty selection from being dereferenced below.
    if (!projects || !tasks || !deletableProjectAtIndexPath(selected))
        return;
    const auto project = projectAtRow(*selected);
    // A failed delete returns before anything in the models or the selection is touched.
    if (!BVObjectManager::deleteProject(*project))
        return;
    // The deleted project's rows leave with it; the row selected next shows its successor.
    const bool wasShown = tasks->project() && tasks->project()->oid() == project->oid();
    // Cleared before the projects are reloaded, so that the task model does not go on holding a
    // deleted project and didReloadDataForModel() is free to choose another.
    if (wasShown)
        tasks->setProject(nullptr);
    // The count below must be taken after this reload, when the deleted project is out of the
    // list.
    projects->reloadData();
    BVProjectList* list = projects->projectsAndNextTasks();
    const int64_t count = list ? list->count() : 0;
    // The same row is selected again, or the new last one. Deleting row 2 of five leaves four and
    // selects min(2, 3) = 2, the following project; deleting row 4 selects min(4, 3) = 3. If no
    // project is left, nothing can be selected and the tasks are reloaded here to empty the list.
    if (count > 0)
        view->performSelectNavigationRowAtIndex(std::min(selected->row(), count - 1));
    else if (wasShown)
        tasks->reloadDataDroppingPlaceholder();
    // Comes last, after the models have let go of the deleted project.
    updateAllBadges();
}

// ---- Reordering projects -------------------------------------------------------------------

void BVTasksByProjectOverviewController::navigationBeginMovingRows()
{
    // Without a model or list the move starts with a count of 0, so the commit has nothing to
    // store.
    BVProjectList* list = projectsModel() ? projectsModel()->projectsAndNextTasks() : nullptr;
    BVManualOrder::begin(reorderedProjectIndexes_, list ? list->count() : 0);
    platform::log(QStringLiteral("Projects: moving projects begins"));
}

void BVTasksByProjectOverviewController::navigationMoveRowAtIndexPath(const BVIndexPath& from,
                                                                      const BVIndexPath& to)
{
    // Changes the index list alone; the projects and their model stay untouched until
    // navigationCommitMovingRows().
    BVManualOrder::move(reorderedProjectIndexes_, from.row(), to.row());
    platform::log(QStringLiteral("Projects: project moved %1 -> %2").arg(describe(from),
                                                                        describe(to)));
}

void BVTasksByProjectOverviewController::navigationCommitMovingRows()
{
    BVProjectsOverviewModel* model = projectsModel();
    BVProjectList* list = model ? model->projectsAndNextTasks() : nullptr;
    // The member is emptied as it is read, so no early return can leave an old order behind for
    // the next move.
    const std::vector<int64_t> order = std::exchange(reorderedProjectIndexes_, {});
    if (!list)
        return;
    platform::log(QStringLiteral("Projects: storing the order of %1 projects").arg(order.size()));
    // Every project is read before the first save, so that the list's rows stay the old ones.
    std::vector<std::shared_ptr<BVProject>> ordered;
    for (int64_t former : order)
        if (auto project = list->projectAtIndex(former))
            ordered.push_back(std::move(project));
    // Every project is given sequence 0, so only the order of the saves tells them apart: for the
    // indexes {1, 2, 0} the former second project is saved first and the former first one last.
    for (const auto& project : ordered) {
        project->setSequence(0);
        BVObjectManager::saveProject(*project);
    }
    // The rows are in place already: the pane is not reloaded under them.
    const bool autoReload = autoReloadNavigationWhenDataReloaded();
    // The former setting is put back after the reload instead of a fixed true, so a pane that was
    // not reloading by itself stays that way.
    setAutoReloadNavigationWhenDataReloaded(false);
    model->reloadData();
    setAutoReloadNavigationWhenDataReloaded(autoReload);
}

// ---- A project's next tasks in a hand-made order -------------------------------------------

bool BVTasksByProjectOverviewController::overviewCanEditRowAtIndexPath(const BVIndexPath& path)
{
    // Whether rows can be edited in this sense depends on the section: only a list that supports
    // reordering answers true. No model or no list answers false.
    BVTaskList* list = tasksModel() ? tasksModel()->taskListForSection(path.section()) : nullptr;
    return list && list->supportsReordering();
}

// The first test also proves that tasksModel() is not null, so the order of the two conditions
// must stay.
bool BVTasksByProjectOverviewController::overviewCanMoveRowAtIndexPath(const BVIndexPath& path)
{
    // The inline-insert row stays where it was opened.
    return overviewCanEditRowAtIndexPath(path)
        && !tasksModel()->taskAtIndexPathIsPlaceholder(path);
}

BVIndexPath BVTasksByProjectOverviewController::overviewTargetIndexPathForMoveFromRowAtIndexPath(
    const BVIndexPath& from, const BVIndexPath& proposed)
{
    // Answering the starting path means that the row goes back to its place. That happens for a
    // target in another section and for a section that cannot be reordered.
    BVTaskList* list = tasksModel() ? tasksModel()->taskListForSection(proposed.section()) : nullptr;
    if (proposed.section() != from.section() || !list || !list->supportsReordering())
        return from;
    // An id of 0 marks the inline-insert row, which cannot be a target. With the ids {7, 0, 9}, a
    // move to row 1 is turned back, while row 3, just past the end, is not looked up and is
    // accepted.
    if (proposed.row() >= 0 && proposed.row() < list->count()
        && list->taskIdAtIndex(proposed.row()) == 0)
        return from;
    return proposed;
}

void BVTasksByProjectOverviewController::overviewBeginMovingRows()
{
    BVTodayTasksOverviewModel* model = todayTasksModel();
    BVTaskList* next = model ? model->nextTasks() : nullptr;
    // reorderedNextTaskIndexes() gives the index list itself, not a copy: it is filled here,
    // changed by each move and emptied by the commit. The count includes an open inline-insert
    // row, so that indexes and rows agree.
    BVManualOrder::begin(reorderedNextTaskIndexes(), next ? next->count() : 0);
    platform::log(QStringLiteral("Projects: moving next tasks begins"));
}

void BVTasksByProjectOverviewController::overviewMoveRowAtIndexPath(const BVIndexPath& from,
                                                                    const BVIndexPath& to)
{
    // Only row numbers are used, which is enough because the target method keeps a move inside its
    // section.
    BVManualOrder::move(reorderedNextTaskIndexes(), from.row(), to.row());
    platform::log(QStringLiteral("Projects: next task moved %1 -> %2").arg(describe(from),
                                                                          describe(to)));
}

void BVTasksByProjectOverviewController::overviewCommitMovingRows()
{
    // Taken and emptied at once, so the list is ready for the next move even when there turns out
    // to be nothing to store.
    const std::vector<int64_t> order = std::exchange(reorderedNextTaskIndexes(), {});
    BVTodayTasksOverviewModel* model = todayTasksModel();
    BVTaskList* old = model ? model->nextTasks() : nullptr;
    if (order.empty() || !old)
        return;
    platform::log(QStringLiteral("Projects: storing the order of %1 next tasks").arg(order.size()));
    // The ids in their new order. The inline-insert row (id 0) stays where the moves put it,
    // but holds no stored task: it is not saved.
    std::vector<int64_t> ids;
    std::vector<std::shared_ptr<BVTask>> ordered;
    for (int64_t former : order) {
        // The list may have changed since the move began; an index outside it is passed over.
        if (former < 0 || former >= old->count())
            continue;
        const int64_t id = old->taskIdAtIndex(former);
        // The id is noted before the test for 0, so the insert row keeps its position in ids. A
        // task that cannot be fetched also stays in ids and is merely not saved.
        ids.push_back(id);
        if (id == 0)
            continue;
        if (auto task = old->taskAtIndex(former))
            ordered.push_back(std::move(task));
    }
    // Finds the first id that belongs to a stored task: {0, 12, 15} gives 12. A list that is empty
    // or holds only the insert row gives 0.
    const auto firstStored = [](const std::vector<int64_t>& list) {
        const auto it = std::find_if(list.begin(), list.end(), [](int64_t id) { return id != 0; });
        return it == list.end() ? int64_t(0) : *it;
    };
    // Read while the old list is still in place, since updateNextTasks() below replaces it.
    const int64_t formerFirst = firstStored(old->taskIds());
    // As all tasks get sequence 0, the new order lies in the order of these saves; ordered must
    // not be sorted or saved in another way.
    for (const auto& task : ordered) {
        task->setSequence(0);
        BVObjectManager::saveTask(*task);
    }
    // A copy keeps the list's title, order, reordering flag and the unsaved task of the insert
    // row; its ids are then put in the new order.
    auto list = std::make_shared<BVTaskList>(*old);
    // Fills the positions from the front, and each one is final once passed. With the list {5, 6}
    // and the ids {6, 5}, position 0 finds 6 at index 1 and moves it to 0; position 1 then already
    // holds 5. An id missing from the copy gives a negative index and is skipped.
    for (int64_t position = 0; position < int64_t(ids.size()); ++position) {
        const int64_t at = list->indexForTaskId(ids[size_t(position)]);
        if (at >= 0 && at != position)
            list->moveTaskIdAtIndex(at, position);
    }
    // The model is handed the finished list instead of being reloaded, so the unsaved task in the
    // insert row is not lost.
    model->updateNextTasks(list);
    // The badges are updated only when another stored task has become the first. Going from {0,
    // 12, 15} to {12, 0, 15} moves just the insert row: 12 is first in both, and the badges stay.
    if (firstStored(ids) != formerFirst)
        updateAllBadges();
}

// ---- Drops ---------------------------------------------------------------------------------

bool BVTasksByProjectOverviewController::navigationWillDropSourceIndexPaths(
    const QList<BVIndexPath>& paths, BVOverview* source, const BVIndexPath& path)
{
    // A drop needs a project under the row, other than the shown one, whose tasks are already
    // there, and at least one dragged row that yields a task of this tool. While no project is
    // shown, any project row will do.
    const auto target = projectAtRow(path);
    const auto shown = shownProject();
    const bool allowed = target && (!shown || shown->oid() != target->oid())
        && !BVManualOrder::ownDraggedTasks(source, overview(), paths).empty();
    platform::log(QStringLiteral("Projects: %1 rows over project row %2: %3")
                      .arg(paths.size())
                      .arg(path.row())
                      .arg(allowed ? QStringLiteral("accepted") : QStringLiteral("refused")));
    return allowed;
}

bool BVTasksByProjectOverviewController::navigationDidDropSourceIndexPaths(
    const QList<BVIndexPath>& paths, BVOverview* source, const BVIndexPath& path)
{
    // Repeats the hover test at the moment of the drop, when the rows may have changed. Past it,
    // target is known to be set.
    if (!navigationWillDropSourceIndexPaths(paths, source, path))
        return false;
    const auto target = projectAtRow(path);
    const auto tasks = BVManualOrder::ownDraggedTasks(source, overview(), paths);
    // Each task gets only a new project reference; moved counts the saves for the log. A lower
    // count than the number of tasks does not change the answer, which is true once the drop was
    // accepted.
    const int64_t moved = BVManualOrder::saveEach(
        tasks, [&](BVTask& task) { task.setProjectRef(target->oid()); });
    platform::log(QStringLiteral("Projects: %1 of %2 tasks moved to a project")
                      .arg(moved)
                      .arg(tasks.size()));
    // The moved tasks have left the shown project, and the reload takes their rows away.
    if (BVTasksOverviewModel* model = tasksModel())
        model->reloadData();
    updateAllBadges();
    return true;
}

bool BVTasksByProjectOverviewController::navigationWillDropTexts(const QStringList& texts,
                                                                 const BVIndexPath& path)
{
    platform::log(QStringLiteral("Projects: %1 texts over project row %2")
                      .arg(texts.size())
                      .arg(path.row()));
    // Any row is accepted while hovering. Whether it holds a project is tested only in
    // navigationDidDropTexts().
    return !texts.isEmpty();
}

bool BVTasksByProjectOverviewController::navigationDidDropTexts(const QStringList& texts,
                                                                const BVIndexPath& path)
{
    const auto project = projectAtRow(path);
    if (!project || texts.isEmpty())
        return false;
    // The new tasks go to the project under the drop, not to the one shown, unless they are the
    // same.
    const int64_t added = BVManualOrder::addTasksFromTexts(
        texts, [&](BVTask& task) { task.setProjectRef(project->oid()); });
    platform::log(QStringLiteral("Projects: %1 tasks added from dropped text").arg(added));
    // Needed for the case where the texts were dropped on the shown project, whose new tasks would
    // otherwise not appear.
    if (BVTasksOverviewModel* model = tasksModel())
        model->reloadData();
    updateAllBadges();
    return true;
}

// ---- The project form ----------------------------------------------------------------------

void BVTasksByProjectOverviewController::didAddProject(BVProjectDetailController&,
                                                       const std::shared_ptr<BVProject>&)
{
    platform::log(QStringLiteral("projectDetailController:didAddProject:"));
    BVProjectList* list = projectsModel() ? projectsModel()->projectsAndNextTasks() : nullptr;
    // The last row is taken for the new project and neither argument is looked at. This is right
    // only while new projects are listed last and the list has been reread before this call.
    if (overview() && list && list->count() > 0)
        overview()->performSelectNavigationRowAtIndex(list->count() - 1);
}

// ---- Editable while the list holds a project -----------------------------------------------

void BVTasksByProjectOverviewController::didInsertRowsAtIndexPaths(
    BVOverviewModel& model, const QList<BVIndexPath>& paths, bool animated)
{
    // The base class handles the rows first. Only changes to the project rows matter afterwards;
    // inserted task rows leave the editable state alone.
    BVTasksTodayOverviewController::didInsertRowsAtIndexPaths(model, paths, animated);
    if (&model == navigationModel().get())
        updateEditableFromProjects();
}

void BVTasksByProjectOverviewController::didDeleteRowsAtIndexPaths(
    BVOverviewModel& model, const QList<BVIndexPath>& paths, bool animated)
{
    BVTasksTodayOverviewController::didDeleteRowsAtIndexPaths(model, paths, animated);
    // Deleting the last project row makes the view not editable through this call.
    if (&model == navigationModel().get())
        updateEditableFromProjects();
}

// The one place that decides the editable state, called on appearing, on a reload of the projects
// and when project rows come or go. A missing model or list counts as no projects.
void BVTasksByProjectOverviewController::updateEditableFromProjects()
{
    BVProjectList* list = projectsModel() ? projectsModel()->projectsAndNextTasks() : nullptr;
    setEditable(list && list->count() > 0);
}

// Null before the task model exists or while no project is chosen; the callers pass it on or test
// it.
std::shared_ptr<BVProject> BVTasksByProjectOverviewController::shownProject() const
{
    BVProjectTasksOverviewModel* tasks = projectTasksModel();
    return tasks ? tasks->project() : nullptr;
}

// Null for a path without a project as well as for a missing model.
std::shared_ptr<BVProject>
BVTasksByProjectOverviewController::projectAtRow(const BVIndexPath& path) const
{
    BVProjectsOverviewModel* projects = projectsModel();
    return projects ? projects->projectAtIndexPath(path) : nullptr;
}
