// BVOrganizeOverviewController: the Organize tool. Dragging a task to another column reschedules
// it: Inbox makes it an Inbox task, Today and Tomorrow date it, Due dates it after tomorrow and
// then opens a date chooser on the moved row, Next places it in its project's sequence and
// clears its date. A project filter limits the board. Main thread only.
#pragma once

#include "overview/BVBaseTasksOverviewController.h"
#include "overview/BVDateChooserPopover.h"

#include <QDateTime>
#include <QList>

#include <memory>
#include <optional>
#include <vector>

class BVOrganizeTasksOverviewModel;
class QObject;

class BVOrganizeOverviewController : public BVBaseTasksOverviewController,
                                     public BVMacDateChooserControllerDelegate {
public:
    // Makes its date chooser through the installed factory (none without one).
    BVOrganizeOverviewController();
    ~BVOrganizeOverviewController() override;

    std::shared_ptr<BVOverviewModel> createOverviewModel() override;
    // Null before the view loads.
    BVOrganizeTasksOverviewModel* organizeTasksModel() const;

    // The title and the project filter's choices and icons follow each reload.
    void didReloadDataForModel(BVOverviewModel& model) override;
    int64_t heightForHeaderInOverviewSection(int64_t) override { return 0; }
    bool overviewCanEditRowAtIndexPath(const BVIndexPath&) override { return true; }
    bool overviewCanMoveRowAtIndexPath(const BVIndexPath&) override { return true; }
    // Rows move between columns and are reordered inside Due and Next only; the inline-insert
    // row does not move.
    BVIndexPath overviewTargetIndexPathForMoveFromRowAtIndexPath(
        const BVIndexPath& from, const BVIndexPath& proposed) override;
    void overviewBeginMovingRows() override;
    void overviewMoveRowAtIndexPath(const BVIndexPath& from, const BVIndexPath& to) override;
    // Reschedules each moved task by its target column and saves it. A task that cannot be
    // saved goes back where the stored task belongs, and one sheet tells the user. After a drop
    // into Due the date chooser opens on the moved row on the next turn of the event loop,
    // provided the row is then on screen.
    void overviewCommitMovingRows() override;
    // The item's value is a project id; 0 or less shows every project.
    void overviewDidSelectFilterItemAtIndexPath(const BVIndexPath& path) override;

    // BVMacDateChooserControllerDelegate: the chosen day goes to every task dropped into Due;
    // the closing forgets them.
    void dateChooserControllerDidChooseDate(BVDateChooserPopover* chooser) override;
    void dateChooserControllerDidClose(BVDateChooserPopover* chooser) override;

    // What a screen reader says for a column: its title and how many tasks it holds ("Today,
    // 2 tasks", "Next, no tasks"); null out of range.
    QString accessibleTextForColumn(int64_t section) const;

    // Null without an installed factory.
    BVDateChooserPopover* dateChooserController() const { return dateChooser_.get(); }
    // The ids of the tasks waiting for the chooser's answer; empty otherwise.
    const std::vector<int64_t>& inlineEditedTaskIds() const { return inlineEditedTaskIds_; }

private:
    void openDateChooser(int64_t taskId, const QDateTime& due);
    // Saves the tasks (and reports them to the model); those that fail show as stored, and one
    // sheet says so. Answers the ids saved.
    std::vector<int64_t> announce(const std::vector<std::shared_ptr<BVTask>>& tasks,
                                  const std::vector<int64_t>& failed);

    std::optional<QList<BVIndexPath>> indexPathsOfMovedRows_;
    std::optional<QList<BVIndexPath>> targetIndexPathsForMovedRows_;
    std::unique_ptr<BVDateChooserPopover> dateChooser_;
    std::vector<int64_t> inlineEditedTaskIds_;
    // Context of the queued chooser opening: it dies with the controller, and with it the call.
    std::unique_ptr<QObject> queue_;
};
