/*
 * Fills the sidebar table from the tool manager, one section per group and one row per tool,
 * switches tools on selection, and takes tasks or texts dropped on a tool. No rows are stored: an
 * index path is resolved anew through toolAtIndexPath, which can give null. Cells, badge updates
 * and accessible texts share the counts of badgeCountForTool. A drop is first asked about, then
 * checked again and carried out: the target tool decides what changes in each task, and afterDrop
 * refreshes the display once at the end.
 */
#include "app/BVMacSourceListController.h"

#include "app/BVMacSourceListCell.h"
#include "app/BVMacSourceListSectionHeaderView.h"
#include "model/BVBadgeManager.h"
#include "model/BVObjectManager.h"
#include "model/BVPlainTextTaskImporter.h"
#include "model/BVTask.h"
#include "overview/BVAccessibleText.h"
#include "overview/BVApplicationDelegate.h"
#include "overview/BVBaseTasksOverviewController.h"
#include "overview/BVBrivantaOverviewController.h"
#include "overview/BVBrivantaTools.h"
#include "overview/BVOverviewModel.h"
#include "overview/BVTasksOverviewModel.h"
#include "overview/BVTool.h"
#include "overview/BVToolGroup.h"
#include "overview/BVToolManager.h"
#include "screens/BVMacOverview.h"
#include "toolkit/BVMacImage.h"
#include "toolkit/BVMacTableView.h"
#include "values/BVColorManager.h"

namespace {

// While true, Today's count is reported as 0 and the object manager is not asked for it.
bool todayCountDeferred = false;

// Shows the tool's count on its row of `table`; a row not built yet asks for it when it is.
void showCountOnRow(BVMacTableView* table, const BVIndexPath& path, const QString& identifier)
{
    if (auto* cell = dynamic_cast<BVMacSourceListCell*>(table->cellForRowAtIndexPath(path)))
        cell->setBadgeValue(BVMacSourceListController::badgeValueForTool(identifier));
}

// The rows of a group's section: its tools.
int64_t toolsInGroup(int64_t section)
{
    const auto group = BVToolManager::groupAtIndex(section);
    return group ? BVToolManager::countToolsInGroup(group->identifier()) : 0;
}

} // namespace

// A section without a group gives null; whether the row exists is left to the group's toolAtIndex.
std::shared_ptr<BVTool> BVMacSourceListController::toolAtIndexPath(const BVIndexPath& path)
{
    const auto group = BVToolManager::groupAtIndex(path.section());
    return group ? group->toolAtIndex(path.row()) : nullptr;
}

// Searches the groups in table order and returns the first match, so the path fits the groups as
// they are now. It should not be kept once groups or tools change.
std::optional<BVIndexPath> BVMacSourceListController::indexPathOfTool(const QString& identifier)
{
    for (int64_t section = 0; section < BVToolManager::countGroups(); ++section) {
        const auto group = BVToolManager::groupAtIndex(section);
        for (int64_t row = 0; group && row < group->countTools(); ++row)
            if (group->toolAtIndex(row)->identifier() == identifier)
                return BVIndexPath(section, row);
    }
    return std::nullopt;
}

QString BVMacSourceListController::badgeValueForTool(const QString& identifier)
{
    const int64_t count = badgeCountForTool(identifier);
    // A count of 3 gives "3". A count of 0 gives a null string, not an empty one, because
    // setBadgeValue hides the badge only for null.
    return count > 0 ? QString::number(count) : QString();
}

int64_t BVMacSourceListController::badgeCountForTool(const QString& identifier)
{
    // Only the four tools below have a count; any other keeps 0 and so shows no badge.
    int64_t count = 0;
    if (identifier == BVBrivantaTools::todayIdentifier())
        count = todayCountDeferred ? 0 : BVObjectManager::dueTodayCount();
    else if (identifier == BVBrivantaTools::scratchIdentifier())
        count = BVObjectManager::scratchItemCount();
    else if (identifier == BVBrivantaTools::inboxIdentifier())
        count = BVObjectManager::inboxItemCount();
    else if (identifier == BVBrivantaTools::somedayIdentifier())
        count = BVObjectManager::somedayItemCount();
    return count;
}

// Only stores the flag. Rows keep the badge they show until a badge update runs, so a caller that
// ends the deferral has to follow it with one.
void BVMacSourceListController::setTodayCountDeferred(bool deferred)
{
    todayCountDeferred = deferred;
}

bool BVMacSourceListController::isTodayCountDeferred()
{
    return todayCountDeferred;
}

void BVMacSourceListController::updateBadgeOfTool(BVMacTableView* table, const QString& identifier)
{
    // A tool that is in no group has no path, and then nothing happens.
    if (const std::optional<BVIndexPath> path = indexPathOfTool(identifier); table && path)
        showCountOnRow(table, *path, identifier);
}

bool BVMacSourceListController::updateBadgesOfAllTools(BVMacTableView* table)
{
    const int64_t groups = BVToolManager::countGroups();
    // False tells the caller that the table's sections or rows do not match the tools, for
    // instance before it is loaded. All sections are compared before the first badge is written,
    // so a mismatch leaves every badge as it was.
    if (!table || groups == 0 || table->numberOfSections() != groups)
        return false;
    for (int64_t section = 0; section < groups; ++section)
        if (table->numberOfRowsInSection(section) != toolsInGroup(section))
            return false;
    for (int64_t section = 0; section < groups; ++section)
        for (int64_t row = 0; row < table->numberOfRowsInSection(section); ++row) {
            const BVIndexPath path(section, row);
            if (const auto tool = toolAtIndexPath(path))
                showCountOnRow(table, path, tool->identifier());
        }
    return true;
}

QString BVMacSourceListController::accessibleTextForRowAtIndexPath(BVMacTableView*,
                                                                   const BVIndexPath& path)
{
    const auto tool = toolAtIndexPath(path);
    // Uses the number and not the badge text, so a deferred Today count is passed on as 0 here as
    // well.
    return tool ? BVAccessibleText::toolRow(tool->label(), badgeCountForTool(tool->identifier()))
                : QString();
}

BVMacTableViewCell* BVMacSourceListController::cellForRowAtIndexPath(BVMacTableView*,
                                                                     const BVIndexPath& path,
                                                                     BVMacTableViewCell*)
{
    const auto tool = toolAtIndexPath(path);
    if (!tool)
        return nullptr;
    // Builds a new cell on each request and leaves the one passed in alone. The badge is filled in
    // below, which is why showCountOnRow can skip rows that have no cell yet.
    auto* cell = new BVMacSourceListCell(path);
    cell->setTitle(tool->label());
    // An icon of any other type leaves the row without one; the title then starts further left.
    if (const auto icon = std::dynamic_pointer_cast<BVMacImage>(tool->icon()))
        cell->setIcon(icon->macImage());
    cell->setBadgeValue(badgeValueForTool(tool->identifier()));
    return cell;
}

int64_t BVMacSourceListController::numberOfSectionsInTableView(BVMacTableView*)
{
    return BVToolManager::countGroups();
}

QString BVMacSourceListController::titleForHeaderInSection(BVMacTableView*, int64_t section)
{
    const auto group = BVToolManager::groupAtIndex(section);
    return group ? group->label() : QString();
}

int64_t BVMacSourceListController::numberOfRowsInSection(BVMacTableView*, int64_t section)
{
    return toolsInGroup(section);
}

uint32_t BVMacSourceListController::implementedDelegateOperations() const
{
    // Has to stay in step with the delegate methods below: selection, header, colours and the four
    // drop calls each have their flag here.
    return DidSelectRow | ViewForHeader | HeightForHeader | BackgroundColor | RowSeparatorColor
        | WillDropSourceIndexPaths | DidDropSourceIndexPaths | WillDropTexts | DidDropTexts;
}

BVMacSectionHeaderView* BVMacSourceListController::viewForHeaderInSection(BVMacTableView*, int64_t)
{
    return new BVMacSourceListSectionHeaderView();
}

double BVMacSourceListController::heightForHeaderInSection(BVMacTableView*, int64_t)
{
    return 25;
}

std::shared_ptr<BVColor> BVMacSourceListController::backgroundColorForTableView(BVMacTableView*)
{
    BVColorManager* colors = BVColorManager::instance();
    return colors ? colors->colorWithIdentifier(QStringLiteral("SourceListBackground")) : nullptr;
}

std::shared_ptr<BVColor>
BVMacSourceListController::rowSeparatorColorForTableView(BVMacTableView* table)
{
    // The background colour: separators do not show.
    return backgroundColorForTableView(table);
}

void BVMacSourceListController::didSelectRowAtIndexPath(BVMacTableView*, const BVIndexPath& path)
{
    // Without a delegate a selection has no effect.
    if (!delegate_)
        return;
    if (const auto tool = toolAtIndexPath(path))
        delegate_->switchToTool(tool->identifier());
}

// Drops.

namespace {

using T = BVBrivantaTools;

// The status values written to and compared with BVTask's status; they have to agree with the
// model's own codes. Only kActionable and kInProgress count as open in makeOpen.
constexpr int64_t kScratchboard = -1;
constexpr int64_t kInbox = 0;
constexpr int64_t kSomeday = 1;
constexpr int64_t kActionable = 2;
constexpr int64_t kInProgress = 3;
constexpr int64_t kCompleted = 4;

// The task-list controller behind a table; null for any other table.
BVBaseTasksOverviewController* tasksControllerOf(BVMacTableView* table)
{
    // Both casts must succeed: the table's data source has to be a BVMacOverview, and its
    // controller one that lists tasks. A null result makes willDropSourceIndexPaths refuse the
    // drag.
    auto* view = table ? dynamic_cast<BVMacOverview*>(table->dataSource()) : nullptr;
    return view ? dynamic_cast<BVBaseTasksOverviewController*>(view->controller()) : nullptr;
}

// An open task stays as it is; any other becomes actionable.
void makeOpen(BVTask& task)
{
    // A task in progress keeps that status, while a completed or inbox task becomes actionable.
    if (task.status() != kActionable && task.status() != kInProgress)
        task.setStatus(kActionable);
}

} // namespace

bool BVMacSourceListController::toolAcceptsDrops(const QString& identifier)
{
    // Each tool listed here needs a branch in changeDroppedTask. Without one the drop would be
    // accepted and the task saved unchanged.
    static const QStringList accepting = {
        T::todayIdentifier(),      T::scratchIdentifier(), T::projectsIdentifier(),
        T::categoriesIdentifier(), T::inboxIdentifier(),   T::somedayIdentifier(),
        T::archiveIdentifier(),
    };
    return accepting.contains(identifier);
}

// Today sets the flag, Projects and Categories clear it, and all three make the task open. The
// other tools set only the status and leave the flag alone. A flagged task in progress dropped on
// Projects loses its flag and stays in progress; a someday task dropped there becomes actionable.
void BVMacSourceListController::changeDroppedTask(BVTask& task, const QString& identifier)
{
    if (identifier == T::todayIdentifier()) {
        task.setFlagged(true);
        makeOpen(task);
    } else if (identifier == T::projectsIdentifier() || identifier == T::categoriesIdentifier()) {
        task.setFlagged(false);
        makeOpen(task);
    } else if (identifier == T::scratchIdentifier()) {
        task.setStatus(kScratchboard);
    } else if (identifier == T::inboxIdentifier()) {
        task.setStatus(kInbox);
    } else if (identifier == T::somedayIdentifier()) {
        task.setStatus(kSomeday);
    } else if (identifier == T::archiveIdentifier()) {
        task.setStatus(kCompleted);
    }
}

void BVMacSourceListController::changeTaskFromDroppedText(BVTask& task, const QString& identifier)
{
    // Unlike changeDroppedTask, this sets only the flag for Today and keeps the status the
    // importer gave the new task.
    if (identifier == T::todayIdentifier())
        task.setFlagged(true);
    else if (identifier == T::scratchIdentifier())
        task.setStatus(kScratchboard);
    else if (identifier == T::inboxIdentifier())
        task.setStatus(kInbox);
    else if (identifier == T::somedayIdentifier())
        task.setStatus(kSomeday);
    else if (identifier == T::archiveIdentifier())
        task.setStatus(kCompleted);
    // Projects and Categories take new tasks as they are.
}

bool BVMacSourceListController::willDropSourceIndexPaths(BVMacTableView*,
                                                         const QList<BVIndexPath>& paths,
                                                         BVMacTableView* source,
                                                         const BVIndexPath& at)
{
    const auto target = toolAtIndexPath(at);
    // The tool already on screen is refused as a target for dragged tasks. willDropTexts has no
    // such rule, so text can be dropped on the active tool.
    if (!target || !toolAcceptsDrops(target->identifier())
        || target->identifier() == BVToolManager::activeToolIdentifier())
        return false;
    BVBaseTasksOverviewController* controller = tasksControllerOf(source);
    // Paths that stand for no task are refused, so a drag without any task in it is not offered a
    // drop.
    return controller && controller->tasksModel()
        && !controller->tasksModel()->tasksForIndexPaths(paths).empty();
}

bool BVMacSourceListController::didDropSourceIndexPaths(BVMacTableView* table,
                                                        const QList<BVIndexPath>& paths,
                                                        BVMacTableView* source,
                                                        const BVIndexPath& at)
{
    // The drop is checked again: the pointer may have moved between asking and dropping.
    if (!willDropSourceIndexPaths(table, paths, source, at))
        return false;
    // The check above went through tasksControllerOf, so the source is not null here and its data
    // source is a BVMacOverview.
    auto* view = dynamic_cast<BVMacOverview*>(source->dataSource());
    // All tasks are fetched before the first one is changed, so the paths are resolved against the
    // list they were dragged from, whatever the saves below do to it.
    const auto tasks = BVBaseTasksOverviewController::tasksForOverview(view, paths);
    if (!tasks)
        return false;
    // No null check is needed, since willDropSourceIndexPaths has just found a tool at this path.
    const QString target = toolAtIndexPath(at)->identifier();
    for (const std::shared_ptr<BVTask>& task : *tasks) {
        if (!task)
            continue;
        changeDroppedTask(*task, target);
        // A task that cannot be saved is reported by the object manager; the others go on.
        BVObjectManager::saveTask(*task);
    }
    afterDrop();
    return true;
}

bool BVMacSourceListController::willDropTexts(BVMacTableView*, const QStringList& texts,
                                              const BVIndexPath& at)
{
    const auto target = toolAtIndexPath(at);
    return !texts.isEmpty() && target && toolAcceptsDrops(target->identifier());
}

bool BVMacSourceListController::didDropTexts(BVMacTableView* table, const QStringList& texts,
                                             const BVIndexPath& at)
{
    if (!willDropTexts(table, texts, at))
        return false;
    const QString target = toolAtIndexPath(at)->identifier();
    // Texts that yield no task still count as an accepted drop: the loop does nothing, and the
    // refresh runs and true is returned all the same.
    for (const std::shared_ptr<BVTask>& task :
         BVPlainTextTaskImporter::importTasksFromStrings(texts)) {
        // Changed before it is added, so the task enters the object manager with its final flag
        // and status and needs no second save.
        changeTaskFromDroppedText(*task, target);
        BVObjectManager::addTask(*task);
    }
    afterDrop();
    return true;
}

// Runs once per drop, after the last task is written, so that the overview, the badges and the
// status bar all show the finished result instead of being rebuilt for each task.
void BVMacSourceListController::afterDrop()
{
    // The overview reloads only if the active tool has a controller of this type with a model;
    // otherwise this step is skipped and the badges and status bar are still updated.
    if (const auto tool = BVToolManager::activeTool())
        if (auto* controller
            = dynamic_cast<BVBrivantaOverviewController*>(tool->overviewController().get()))
            if (controller->overviewModel())
                controller->overviewModel()->reloadData();
    // The counts of several tools can change in one drop, for example when a task moves from Inbox
    // to Someday, so all badges are updated and not just the target's.
    if (const auto badges = BVBadgeManager::instance())
        badges->updateAllBadgeValues();
    // The badge manager and the application delegate are each checked on their own, so the absence
    // of one does not hold up the other's update.
    if (BVApplicationDelegate* application = BVApplicationDelegate::instance())
        application->updateStatusBar();
}
