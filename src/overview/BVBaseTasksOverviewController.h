// BVBaseTasksOverviewController: the controller of every task list. It answers the task pane from
// its task model, opens the info panel, the quick-entry panel and the add sheets, commits rows
// edited or entered in place, turns a row's status, filters the rows by a search, flags and
// re-prioritises tasks, shows a project's title and status, asks the destructive confirmations
// and mails tasks. Tools subclass it. Main thread only.
#pragma once

#include "overview/BVBrivantaOverviewController.h"
#include "overview/BVProjectDetailController.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BVCategoryDetailController;
class BVChecklistDetailController;
class BVDateFormatter;
class EXChoiceList;
class BVImage;
class BVProject;
class BVQuickEntryDetailController;
class BVTask;
class BVTaskDetailController;
class BVTaskList;
class BVTasksOverviewModel;
class QObject;

// Ids of the confirmation sheets; the answer comes back with button 1 (default) or 0.
enum BVConfirmationSheet : int64_t {
    BVSheetConvertTask = 1,
    BVSheetClearRepository = 2,
    BVSheetResetSyncing = 3,
    BVSheetDeleteAllCompleted = 4,
    BVSheetDeleteAllCancelled = 5,
    BVSheetEmptyTrash = 6,
    BVSheetCompleteProject = 7,
    BVSheetProjectsAndCategories = 8,
};

class BVBaseTasksOverviewController : public BVBrivantaOverviewController,
                                      public BVProjectDetailControllerDelegate {
public:
    // What the sheets that clear the repository or reset syncing ask of sync, which lives above
    // this layer. The application installs the reset when it wires sync; without it the reset
    // answers false. The scheduler calls default to the persistence engine's.
    struct SyncHooks {
        std::function<bool()> deleteSyncedDevicesAndResetMasterIds;
        std::function<void()> pauseAutoSyncingScheduler;
        std::function<void()> resumeAutoSyncingScheduler;
        std::function<void()> cancelDeferredSynchronization;
        std::function<void()> stopPeriodicAutoSyncing;
    };
    // Members left empty take the defaults.
    static void setSyncHooks(SyncHooks hooks);

    BVBaseTasksOverviewController();
    ~BVBaseTasksOverviewController() override;

    // The overview model as a task model; null before the view loads.
    BVTasksOverviewModel* tasksModel() const;
    // The tasks at the paths of a task-list view's rows; nothing when the view's controller is
    // no task-list controller (drag and drop between views).
    static std::optional<std::vector<std::shared_ptr<BVTask>>> tasksForOverview(
        BVOverview* view, const QList<BVIndexPath>& paths);

    // Life cycle: titles, insertion direction, formatters and the search bar; then, on each
    // appearance, the roll-over of repeating tasks before the models refill.
    void overviewDidLoad() override;
    void overviewWillAppear() override;
    // Row changes also bring the info panel's task up to date when it changed.
    void didReloadRowsAtIndexPaths(BVOverviewModel& model, const QList<BVIndexPath>& paths,
                                   bool animated) override;
    void didDeleteRowsAtIndexPaths(BVOverviewModel& model, const QList<BVIndexPath>& paths,
                                   bool animated) override;

    // Rows.
    QString titleForHeaderInOverviewSection(int64_t section) override;
    // 28 for a titled section with rows, else 0.
    int64_t heightForHeaderInOverviewSection(int64_t section) override;
    void configureOverviewCell(BVOverviewCell* cell, const BVIndexPath& path) override;
    void overviewDidSelectRowAtIndexPath(const BVIndexPath& path) override;
    void overviewDidDoubleSelectRowAtIndexPath(const BVIndexPath& path) override;
    // Shows the row's stored task in the info panel; nothing for the inline-insert row.
    void showTaskDetailsForRow(const BVIndexPath& path);

    // The status button: one click moves the task one status on, a double click completes it.
    // The row shows the new status at once and moves or leaves after statusUpdateDelay().
    void overviewAccessoryButtonTappedForRowWithIndexPath(const BVIndexPath& path) override;
    void overviewAccessoryButtonDoubleTappedForRowWithIndexPath(const BVIndexPath& path) override;
    // Seconds between a status click and the row's move (2.5 unless set).
    double statusUpdateDelay() const { return statusUpdateDelay_; }
    void setStatusUpdateDelay(double seconds) { statusUpdateDelay_ = seconds; }

    // Inline insert and edit.
    virtual std::shared_ptr<BVTask> createTaskForIndexPath(const BVIndexPath& path);
    std::optional<BVIndexPath> placeholderIndexPathForAppendingToOverviewSection(
        int64_t section) override;
    void overviewInsertPlaceholderRowAtIndexPath(const BVIndexPath& path) override;
    bool overviewKeepsPlaceholderRow() override;
    bool overviewCanInlineInsertRowAtIndexPath(const BVIndexPath& path) override;
    bool overviewCanInlineEditRowAtIndexPath(const BVIndexPath&) override { return editable_; }
    void startEditingPlaceholderTask();
    // 1 trashes the row's task, 2 adds the task typed into the inline-insert row, 3 saves the
    // row's edit. A write that fails leaves the row showing what is stored, and says so.
    void overviewCommitEditingStyle(int32_t style, const BVIndexPath& path) override;

    bool overviewAllowsStartDrag() override { return true; }
    QString dragableTextForOverviewRowAtIndexPath(const BVIndexPath& path) override;
    // The task's name, due day, priority, flag and whether it is done; null for the insert row.
    QString accessibleTextForOverviewRowAtIndexPath(const BVIndexPath& path) override;
    // A stored task's row has a completion check box, checked when the task is completed.
    std::optional<bool> accessibleCheckStateForOverviewRowAtIndexPath(
        const BVIndexPath& path) override;

    // Search inside the list: rows holding any of the words (case-insensitive) in the fields of
    // the search category stay visible.
    void overviewDidSelectSearchCategoryAtIndex(int64_t index) override;
    void overviewDidSearchForString(const QString& text) override;
    void overviewDidClearSearch() override;
    void overviewDidExitSearch() override;

    // Commands on rows.
    void markTaskAtIndexPathAsFlagged(const BVIndexPath& path);
    void markTaskAtIndexPathAsUnflagged(const BVIndexPath& path);
    // Every selected row's task (the menu's commands).
    void markAllSelectedTasksAsFlagged();
    void markAllSelectedTasksAsUnflagged();
    void increasePriorityForAllSelectedTasks();
    void decreasePriorityForAllSelectedTasks();
    // Copies the checklist's items behind the task at the path (behind the row above when the
    // path is the inline-insert row).
    void insertTasksFromChecklist(const BVProject& checklist, const BVIndexPath& path);

    // BVProjectDetailControllerDelegate: nothing here; tools override.
    void didAddProject(BVProjectDetailController&, const std::shared_ptr<BVProject>&) override {}

    // The project in the title bar: its status icon and the overdue overlay (none for no project
    // or Miscellaneous).
    void setOverviewProjectTitleAndStatus(const std::shared_ptr<BVProject>& project);
    // An ordinary project's status one step on (0, 1, 2, then 0), saved and shown.
    void advanceOverviewProjectStatus(const std::shared_ptr<BVProject>& project);
    // The same, after confirmation sheet 7 when an active project still has open tasks.
    void advanceOverviewProjectStatusWithConfirmation(const std::shared_ptr<BVProject>& project);
    // Button 1 completes the project's open tasks, then advances its status.
    void handleAdvanceOverviewProjectStatusConfirmation(const std::shared_ptr<BVProject>& project,
                                                        int64_t button);

    // Sheets of menu commands.
    void openQuickEntrySheet();
    // A null text gives the new task no notes.
    void openQuickEntrySheetWithNotes(const QString& notes);
    void openNewProjectSheet();
    void openNewCategorySheet();
    void openSaveAsChecklistSheet();
    void openConvertConfirmationSheet();
    // These two pause automatic sync while they are open.
    void openClearRepositoryConfirmationSheet();
    void openResetSyncingConfirmationSheet();
    void openDeleteAllCompletedConfirmationSheet();
    void openDeleteAllCancelledConfirmationSheet();
    void openEmptyTrashConfirmationSheet();
    // Carries out sheets 1 to 6; tools handle 7 and 8 and pass the rest on.
    void confirmationSheet(int64_t sheetId, int64_t button) override;

    // E-mail: a mailto: link with the task (or, for several rows, the context and each task),
    // opened in the user's mail client (platform::openUrl). The inline-insert row is skipped.
    void emailTaskDetailsForRow(const BVIndexPath& path);
    void emailTaskDetailsForRows(const QSet<BVIndexPath>& paths, const QString& context);

    // Detail controllers, made on first use and kept.
    const std::shared_ptr<BVTaskDetailController>& taskDetailController();
    const std::shared_ptr<BVProjectDetailController>& projectDetailController();
    const std::shared_ptr<BVCategoryDetailController>& categoryDetailController();
    const std::shared_ptr<BVQuickEntryDetailController>& quickEntryDetailController();
    const std::shared_ptr<BVChecklistDetailController>& checklistDetailController();

    // Display flags the tools set and read when they configure rows.
    bool allowAccessoryStatusChange() const { return allowAccessoryStatusChange_; }
    void setAllowAccessoryStatusChange(bool flag) { allowAccessoryStatusChange_ = flag; }
    bool showDueDate() const { return showDueDate_; }
    void setShowDueDate(bool flag) { showDueDate_ = flag; }
    bool showDueWeekday() const { return showDueWeekday_; }
    void setShowDueWeekday(bool flag) { showDueWeekday_ = flag; }
    bool showNotes() const { return showNotes_; }
    void setShowNotes(bool flag) { showNotes_ = flag; }
    bool showAllDue() const { return showAllDue_; }
    void setShowAllDue(bool flag) { showAllDue_ = flag; }
    // A status click that would make a task actionable puts it on the Scratchboard instead.
    bool showScratchItems() const { return showScratchItems_; }
    void setShowScratchItems(bool flag) { showScratchItems_ = flag; }
    bool editable() const { return editable_; }
    void setEditable(bool flag) { editable_ = flag; }
    int32_t searchCategory() const { return searchCategory_; }
    std::vector<int64_t>& reorderedNextTaskIndexes() { return reorderedNextTaskIndexes_; }
    // Null until the view loaded.
    const BVDateFormatter* weekdayFormatter() const { return weekdayFormatter_.get(); }
    const BVDateFormatter* dueDateFormatter() const { return dueDateFormatter_.get(); }

    // The title-bar status images, by project status 0 to 3, and the overdue overlay.
    static std::shared_ptr<BVImage> titleStatusIcon(int64_t projectStatus);
    static std::shared_ptr<BVImage> titleStatusOverlay();

protected:
    // The failure rule of every row write: the row shows the stored task again (nothing when it
    // is gone) and an information sheet with the keys' texts tells the user.
    void showStoredTaskAfterFailedWrite(int64_t taskId, const QString& titleKey,
                                        const QString& textKey);
    void showInfoSheet(const QString& titleKey, const QString& textKey);
    // The row of the task shows it as stored now (nothing when it is gone).
    void announceStoredTask(int64_t taskId);
    // The form's rule for a new due date: a reminder rings on the due day, so it moves to the
    // new day at its time of day, and goes when the due date goes.
    static void setDueMovingReminder(BVTask& task, const QDateTime& due);
    // Badge update for one task; no-op without a badge manager.
    static void updateBadges(const BVTask& task, int64_t previousStatus,
                             const QDateTime& previousDue, int64_t previousCategory,
                             int64_t previousProject);
    static void updateAllBadges();
    // A confirmation sheet with the keys' texts and Cancel as the alternate button.
    void showSheet(BVConfirmationSheet sheet, const char* title, const char* description,
                   const char* defaultButton);
    static void reloadActiveOverview();
    // The project a project-filter item names; null for "every project" (a value that is not a
    // positive number).
    static std::shared_ptr<BVProject> projectOfFilterItem(const EXChoiceList& list,
                                                          const BVIndexPath& path);

private:
    void changeStatusOfTaskAtIndexPath(const BVIndexPath& path, int64_t newStatus);
    void scheduleDeferredUpdate(int64_t taskId);
    void commitDelete(const BVIndexPath& path);
    void commitEdit(const BVIndexPath& path);
    void commitInsert(const BVIndexPath& path);
    // Adds a new undated task at the place of its group that keeps the list's order around the
    // row; any other task is simply added. One transaction.
    bool addInlineTask(BVTask& task, BVTaskList& list, int64_t row);
    void setFlagOfTaskAtIndexPath(const BVIndexPath& path, bool flagged);
    // Gives each selected row's stored task to `change`, and saves and announces those it
    // changed (answered true), until a save fails.
    void changeSelectedTasks(const std::function<bool(BVTask&)>& change);
    // Saves a row's task and announces it, or applies the failure rule; true when saved.
    bool saveAndAnnounce(BVTask& task);
    void openMailLink(const QString& subject, const QString& body);

    std::shared_ptr<BVTaskDetailController> taskDetailController_;
    std::shared_ptr<BVProjectDetailController> projectDetailController_;
    std::shared_ptr<BVCategoryDetailController> categoryDetailController_;
    std::shared_ptr<BVQuickEntryDetailController> quickEntryDetailController_;
    std::shared_ptr<BVChecklistDetailController> checklistDetailController_;

    bool allowAccessoryStatusChange_ = false;
    bool showDueDate_ = false;
    bool showDueWeekday_ = false;
    bool showNotes_ = false;
    bool showAllDue_ = false;
    bool showScratchItems_ = false;
    bool editable_ = true;
    int32_t searchCategory_ = 0;
    std::vector<int64_t> reorderedNextTaskIndexes_;
    std::unique_ptr<BVDateFormatter> weekdayFormatter_;
    std::unique_ptr<BVDateFormatter> dueDateFormatter_;

    double statusUpdateDelay_ = 2.5;
    // Owns the pending status updates' timers, one per task, so none fires after this
    // controller is gone.
    std::unique_ptr<QObject> timers_;
};
