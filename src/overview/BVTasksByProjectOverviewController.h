// BVTasksByProjectOverviewController: the Projects tool: the projects in the navigation pane and
// the open tasks of the chosen one in Today's sections, with Today's rows, editing and commands.
#pragma once

#include "overview/BVTasksTodayOverviewController.h"

#include <optional>
#include <vector>

class BVProject;
class BVProjectTasksOverviewModel;
class BVProjectsOverviewModel;

class BVTasksByProjectOverviewController : public BVTasksTodayOverviewController {
public:
    // No scope switch; every due and next task of the project shows.
    BVTasksByProjectOverviewController();

    bool hasNavigation() const override { return true; }
    std::shared_ptr<BVOverviewModel> createNavigationModel() override;
    std::shared_ptr<BVOverviewModel> createOverviewModel() override;
    // Null before the view loads.
    BVProjectsOverviewModel* projectsModel() const;
    BVProjectTasksOverviewModel* projectTasksModel() const;

    // Rows show their notes line, dates without the weekday.
    void overviewDidLoad() override;
    // With no project the list cannot be edited; otherwise the shown project's row is selected
    // when no row is.
    void overviewDidAppear() override;
    // The first reload of the projects chooses the first project; a reload of the tasks puts
    // the project in the title bar.
    void didReloadDataForModel(BVOverviewModel& model) override;

    // A project row: its name, its next task's name and its indicator.
    void configureNavigationCell(BVOverviewCell* cell, const BVIndexPath& path) override;
    // The row's project becomes the shown one; its details follow in the info panel when that
    // is open.
    void navigationDidSelectRowAtIndexPath(const BVIndexPath& path) override;
    // Shows the row's project in the info panel.
    void navigationDidDoubleSelectRowAtIndexPath(const BVIndexPath& path) override;
    void showProjectDetailsForRow(const BVIndexPath& path);

    // Every project but Miscellaneous can be deleted; none for no path.
    bool deletableProjectAtIndexPath(const std::optional<BVIndexPath>& path) const;
    // Delete asks sheet 8 for the selected row when it can be deleted.
    void navigationCommitEditingStyle(int32_t style, const BVIndexPath& path) override;
    // The shown project's status one step on (sheet 7 while it has open tasks).
    void overviewStatusIconSelected() override;
    // 7 advances the shown project; 8 with the default button deletes the selected project,
    // then selects the row now at its place (the one before when it was the last).
    void confirmationSheet(int64_t sheetId, int64_t button) override;

    // The person's own order of the projects, stored when the move ends.
    bool navigationCanEditRowAtIndexPath(const BVIndexPath&) override { return true; }
    bool navigationCanMoveRowAtIndexPath(const BVIndexPath&) override { return true; }
    void navigationBeginMovingRows() override;
    void navigationMoveRowAtIndexPath(const BVIndexPath& from, const BVIndexPath& to) override;
    void navigationCommitMovingRows() override;
    bool navigationAllowsStartDrag() override { return true; }
    // Former indexes of the projects in their new order; empty outside a move.
    const std::vector<int64_t>& reorderedProjectIndexes() const { return reorderedProjectIndexes_; }

    // The project's next tasks in a hand-made order; the due sections keep theirs.
    bool overviewCanEditRowAtIndexPath(const BVIndexPath& path) override;
    bool overviewCanMoveRowAtIndexPath(const BVIndexPath& path) override;
    // The source path for a move into another section, inside a due section or onto the
    // inline-insert row.
    BVIndexPath overviewTargetIndexPathForMoveFromRowAtIndexPath(
        const BVIndexPath& from, const BVIndexPath& proposed) override;
    void overviewBeginMovingRows() override;
    void overviewMoveRowAtIndexPath(const BVIndexPath& from, const BVIndexPath& to) override;
    // Stores the new order; an open inline-insert row keeps its place and is not stored.
    void overviewCommitMovingRows() override;

    // Task rows of this tool dropped on another project move there (their category stays);
    // texts dropped on a project become new tasks of it.
    bool navigationWillDropSourceIndexPaths(const QList<BVIndexPath>& paths, BVOverview* source,
                                            const BVIndexPath& path) override;
    bool navigationDidDropSourceIndexPaths(const QList<BVIndexPath>& paths, BVOverview* source,
                                           const BVIndexPath& path) override;
    bool navigationWillDropTexts(const QStringList& texts, const BVIndexPath& path) override;
    bool navigationDidDropTexts(const QStringList& texts, const BVIndexPath& path) override;

    // After the project form stored a project: the last row is selected.
    void didAddProject(BVProjectDetailController& controller,
                       const std::shared_ptr<BVProject>& project) override;

    // The list can be edited exactly while it holds a project.
    void didInsertRowsAtIndexPaths(BVOverviewModel& model, const QList<BVIndexPath>& paths,
                                   bool animated) override;
    void didDeleteRowsAtIndexPaths(BVOverviewModel& model, const QList<BVIndexPath>& paths,
                                   bool animated) override;

private:
    // The shown project; null without one.
    std::shared_ptr<BVProject> shownProject() const;
    std::shared_ptr<BVProject> projectAtRow(const BVIndexPath& path) const;
    void updateEditableFromProjects();
    void deleteSelectedProject();

    std::vector<int64_t> reorderedProjectIndexes_;
};
