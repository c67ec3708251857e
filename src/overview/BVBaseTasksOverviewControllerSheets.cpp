// BVBaseTasksOverviewController: the sheets of menu commands, what each confirmed sheet does,
// and tasks sent by e-mail.
#include "overview/BVBaseTasksOverviewController.h"

#include "overview/BVApplicationDelegate.h"
#include "overview/BVCategoryDetailController.h"
#include "overview/BVChecklistDetailController.h"
#include "overview/BVOverview.h"
#include "overview/BVQuickEntryDetailController.h"
#include "overview/BVTasksOverviewModel.h"

#include "model/BVEmailManager.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVSchemaManager.h"
#include "model/BVTask.h"
#include "platform/DesktopServices.h"
#include "storage/EXPersistenceManager.h"
#include "values/EXLocalizable.h"
#include "values/EXURLParser.h"

#include <algorithm>

namespace {

// Puts up the forms and confirmation sheets behind menu commands, acts on the answers and turns
// tasks into mail links. A confirmation goes out under an id, and confirmationSheet later receives
// that id with a button, does the work, then refreshes what the change touched. The sync hooks are
// one set shared by every controller; the two sheets that touch syncing pause it on opening, so
// the answer decides whether it resumes. Without an overview the openers do nothing.
struct Hooks {
    BVBaseTasksOverviewController::SyncHooks sync;
};

// The local static is built on first use, so hooks can be installed before any controller exists.
Hooks& hooks()
{
    static Hooks installed;
    return installed;
}

// The installed hook, or the default when none is.
template<typename Function, typename Default>
auto call(const std::function<Function>& hook, Default&& fallback)
{
    // Calling an empty std::function would throw, hence the test. Both branches must have
    // compatible result types: a void hook needs a void fallback.
    return hook ? hook() : fallback();
}

void pauseAutoSync()
{
    call(hooks().sync.pauseAutoSyncingScheduler, EXPersistenceManager::pauseAutoSyncingScheduler);
}

void resumeAutoSync()
{
    call(hooks().sync.resumeAutoSyncingScheduler,
         EXPersistenceManager::resumeAutoSyncingScheduler);
}

// Forgets every paired device and the peers' ids; automatic sync stays paused and stopped.
void resetSyncing()
{
    call(hooks().sync.deleteSyncedDevicesAndResetMasterIds, [] { return false; });
    // Deferred and periodic runs have separate hooks, so replacing one leaves the other on its
    // default.
    call(hooks().sync.cancelDeferredSynchronization,
         EXPersistenceManager::cancelDeferredSynchronization);
    call(hooks().sync.stopPeriodicAutoSyncing, EXPersistenceManager::stopPeriodicAutoSyncing);
}

} // namespace

void BVBaseTasksOverviewController::setSyncHooks(SyncHooks syncHooks)
{
    // Replaces the whole set: a hook installed earlier but left empty in the new set falls back to
    // its default.
    hooks().sync = std::move(syncHooks);
}

void BVBaseTasksOverviewController::reloadActiveOverview()
{
    if (BVApplicationDelegate* application = BVApplicationDelegate::instance())
        application->reloadActiveOverview();
}

// ---- Sheets --------------------------------------------------------------------------------

void BVBaseTasksOverviewController::openQuickEntrySheet()
{
    // The null string, unlike an empty one, makes the callee skip setting notes.
    openQuickEntrySheetWithNotes(QString());
}

void BVBaseTasksOverviewController::openQuickEntrySheetWithNotes(const QString& notes)
{
    auto task = BVObjectManager::newTask();
    if (!task || !overview())
        return;
    task->setStatus(BVTask::StatusInbox);
    // Tests for null, not for emptiness: a non-null text of length zero is still set as the notes.
    if (!notes.isNull())
        task->setNotes(notes);
    // The controller is kept between openings, so it must get the new task before it is shown, or
    // it would still hold the previous one.
    quickEntryDetailController()->setTask(task);
    overview()->showQuickEntryWithController(quickEntryDetailController());
}

void BVBaseTasksOverviewController::openNewProjectSheet()
{
    if (!overview())
        return;
    const auto& form = projectDetailController();
    // The form is reused, so the info mode an earlier use may have left on is switched off before
    // the new project goes in.
    form->setInfoMode(false);
    form->setProject(BVObjectManager::newProject());
    overview()->showDetailWithController(form);
}

void BVBaseTasksOverviewController::openNewCategorySheet()
{
    if (!overview())
        return;
    const auto& form = categoryDetailController();
    form->setInfoMode(false);
    form->setCategory(BVObjectManager::newCategory());
    overview()->showDetailWithController(form);
}

void BVBaseTasksOverviewController::openSaveAsChecklistSheet()
{
    if (!overview())
        return;
    const auto& form = checklistDetailController();
    form->setInfoMode(false);
    // A checklist is held as a project too, so its form takes it through setProject.
    form->setProject(BVObjectManager::newChecklist());
    overview()->showDetailWithController(form);
}

void BVBaseTasksOverviewController::showSheet(BVConfirmationSheet sheet, const char* title,
                                              const char* description, const char* defaultButton)
{
    if (!overview())
        return;
    // The texts passed in are localization keys. The sheet id is what ties the later answer to its
    // case in confirmationSheet.
    overview()->showConfirmationSheet(sheet, EXLocalizable::localize(QString::fromLatin1(title)),
                                      EXLocalizable::localize(QString::fromLatin1(description)),
                                      EXLocalizable::localize(QString::fromLatin1(defaultButton)),
                                      EXLocalizable::localize(QStringLiteral("Cancel")));
}

void BVBaseTasksOverviewController::openConvertConfirmationSheet()
{
    showSheet(BVSheetConvertTask, "ConvertTaskTitle", "ConvertTaskDescription", "Convert");
}

void BVBaseTasksOverviewController::openClearRepositoryConfirmationSheet()
{
    // Tested here although showSheet tests it too: pausing first and then showing no sheet would
    // leave sync paused with no answer to resume it.
    if (!overview())
        return;
    // No sync may start while the user decides; cancelling resumes it.
    pauseAutoSync();
    showSheet(BVSheetClearRepository, "ClearRepository", "ClearRepositoryWarning", "Clear");
}

void BVBaseTasksOverviewController::openResetSyncingConfirmationSheet()
{
    if (!overview())
        return;
    // Button 0 undoes this pause in confirmationSheet; button 1 leaves it in force.
    pauseAutoSync();
    showSheet(BVSheetResetSyncing, "ResetSyncing", "ResetSyncingWarning", "Reset");
}

void BVBaseTasksOverviewController::openDeleteAllCompletedConfirmationSheet()
{
    showSheet(BVSheetDeleteAllCompleted, "DeleteAllCompleted", "DeleteAllCompletedDescription",
              "Delete");
}

void BVBaseTasksOverviewController::openDeleteAllCancelledConfirmationSheet()
{
    showSheet(BVSheetDeleteAllCancelled, "DeleteAllCancelled", "DeleteAllCancelledDescription",
              "Delete");
}

void BVBaseTasksOverviewController::openEmptyTrashConfirmationSheet()
{
    showSheet(BVSheetEmptyTrash, "EmptyTrash", "EmptyTrashDescription", "EmptyTrash");
}

void BVBaseTasksOverviewController::confirmationSheet(int64_t sheetId, int64_t button)
{
    // Must come before the general button test, which would return on 0 and leave sync paused.
    if ((sheetId == BVSheetClearRepository || sheetId == BVSheetResetSyncing) && button == 0) {
        resumeAutoSync();
        return;
    }
    if (button != 1)
        return;
    switch (sheetId) {
    case BVSheetConvertTask: {
        // The answer names no task, so the row selected when it arrives is the one converted.
        const auto path = overview() ? overview()->selectedOverviewRow() : std::nullopt;
        BVTasksOverviewModel* model = tasksModel();
        if (!path || !model || model->taskAtIndexPathIsPlaceholder(*path))
            return;
        auto task = model->taskAtIndexPath(*path);
        if (!task)
            return;
        // A failed conversion returns before the reloads, after putting the stored task back in
        // its row and telling the user.
        if (!BVObjectManager::convertTaskToProject(*task)) {
            showStoredTaskAfterFailedWrite(task->oid(), QStringLiteral("ErrorTaskNotConvertedTitle"),
                                           QStringLiteral("ErrorTaskNotConvertedText"));
            return;
        }
        if (navigationModel())
            navigationModel()->reloadData();
        model->reloadData();
        // The local shared pointer keeps the task alive across the reload, so its values can still
        // be read here.
        updateBadges(*task, -1, QDateTime(), 0, 0);
        return;
    }
    case BVSheetClearRepository:
        // Pending sync runs are called off before the data is cleared, so none is left waiting to
        // run on a half-emptied repository.
        resetSyncing();
        BVSchemaManager::clearRepositoryDataAndCreateDefaultCategories(true);
        reloadActiveOverview();
        updateAllBadges();
        return;
    case BVSheetResetSyncing:
        // No task changes here, so lists and badges need no refresh.
        resetSyncing();
        return;
    case BVSheetDeleteAllCompleted:
    case BVSheetDeleteAllCancelled:
        // Both ids share this branch: sheet 4 selects StatusCompleted, sheet 5 StatusCancelled.
        BVObjectManager::trashAllTasksWithStatus(
            sheetId == BVSheetDeleteAllCompleted ? BVTask::StatusCompleted
                                                 : BVTask::StatusCancelled);
        // Many tasks may have changed at once, so the whole list and all badges are renewed
        // instead of single rows.
        reloadActiveOverview();
        updateAllBadges();
        return;
    case BVSheetEmptyTrash:
        BVObjectManager::deleteAllTrashedTasks();
        reloadActiveOverview();
        updateAllBadges();
        return;
    default:
        return;
    }
}

// ---- E-mail --------------------------------------------------------------------------------

void BVBaseTasksOverviewController::emailTaskDetailsForRow(const BVIndexPath& path)
{
    BVTasksOverviewModel* model = tasksModel();
    if (!model || model->taskAtIndexPathIsPlaceholder(path))
        return;
    auto task = model->taskAtIndexPath(path);
    // An id of 0 yields no mail, the same test the multi-row version applies.
    if (!task || task->oid() == 0)
        return;
    openMailLink(BVEmailManager::emailSubjectForTaskWithName(task->name()),
                 BVEmailManager::emailBodyForTaskWithName(task->name(), task->notes()));
}

void BVBaseTasksOverviewController::emailTaskDetailsForRows(const QSet<BVIndexPath>& paths,
                                                            const QString& context)
{
    BVTasksOverviewModel* model = tasksModel();
    if (!model)
        return;
    // A QSet has no fixed order; sorting makes the mail follow the paths, so rows picked as 2, 0,
    // 1 are written as 0, 1, 2.
    QList<BVIndexPath> sorted = paths.values();
    std::sort(sorted.begin(), sorted.end());
    // The head is written before any row is checked, so if every row is skipped the mail still
    // opens with the head alone.
    QString body = BVEmailManager::emailBodyHeadForContext(context);
    for (const BVIndexPath& path : sorted) {
        if (model->taskAtIndexPathIsPlaceholder(path))
            continue;
        if (auto task = model->taskAtIndexPath(path); task && task->oid() != 0)
            body += BVEmailManager::emailBodyPartForTaskWithName(task->name(), task->notes());
    }
    openMailLink(BVEmailManager::emailSubjectForTaskWithName(context), body);
}

void BVBaseTasksOverviewController::openMailLink(const QString& subject, const QString& body)
{
    // One arg call with all values fills the markers in a single pass. Chained calls would search
    // text already inserted: a comma encoded as %2C in the subject would be read as marker %2 and
    // swallow the body.
    const QString link = QStringLiteral("mailto:%1?SUBJECT=%2&BODY=%3")
                             .arg(QString(), EXURLParser::percentEncodeParameter(subject),
                                  EXURLParser::percentEncodeParameter(body));
    // The parameters are already percent-encoded, so strict mode parses the link as it stands
    // instead of trying to repair it.
    platform::openUrl(QUrl(link, QUrl::StrictMode));
}
