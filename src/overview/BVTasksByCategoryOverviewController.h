// BVTasksByCategoryOverviewController: the Categories tool: the categories in the navigation pane
// with their counts of next and due tasks, and the open tasks of the chosen one in Today's
// sections, with Today's rows, editing and commands.
#pragma once

#include "overview/BVTasksTodayOverviewController.h"

#include <optional>
#include <vector>

class BVCategory;
class BVCategoriesOverviewModel;
class BVCategoryTasksOverviewModel;

class BVTasksByCategoryOverviewController : public BVTasksTodayOverviewController {
public:
    // No scope switch; every due and next task of the category shows.
    BVTasksByCategoryOverviewController();

    bool hasNavigation() const override { return true; }
    std::shared_ptr<BVOverviewModel> createNavigationModel() override;
    std::shared_ptr<BVOverviewModel> createOverviewModel() override;
    // Null before the view loads.
    BVCategoriesOverviewModel* categoriesModel() const;
    BVCategoryTasksOverviewModel* categoryTasksModel() const;

    // Rows show no notes line.
    void overviewDidLoad() override;
    // The shown category's row is selected when no row is. An empty list leaves the task list
    // editable.
    void overviewDidAppear() override;
    // The first reload of the categories chooses the first category; a reload of the tasks
    // puts the category in the title bar.
    void didReloadDataForModel(BVOverviewModel& model) override;

    // A category row: its name, its indicator, its count of next tasks and a badge of its due
    // tasks.
    void configureNavigationCell(BVOverviewCell* cell, const BVIndexPath& path) override;
    // The row's category becomes the shown one; its details follow in the info panel when that
    // is open, and the status bar is refreshed.
    void navigationDidSelectRowAtIndexPath(const BVIndexPath& path) override;
    // Shows the row's category in the info panel.
    void navigationDidDoubleSelectRowAtIndexPath(const BVIndexPath& path) override;
    void showCategoryDetailsForRow(const BVIndexPath& path);

    // Only user categories can be deleted (not WaitingFor or ToDos); none for no path.
    bool deletableCategoryAtIndexPath(const std::optional<BVIndexPath>& path) const;
    // Delete asks sheet 8 for the selected row when it can be deleted.
    void navigationCommitEditingStyle(int32_t style, const BVIndexPath& path) override;
    // 8 with the default button deletes the selected category, then selects the row now at its
    // place (the one before when it was the last).
    void confirmationSheet(int64_t sheetId, int64_t button) override;

    // The person's own order of the categories, stored when the move ends.
    bool navigationCanEditRowAtIndexPath(const BVIndexPath&) override { return true; }
    bool navigationCanMoveRowAtIndexPath(const BVIndexPath&) override { return true; }
    void navigationBeginMovingRows() override;
    void navigationMoveRowAtIndexPath(const BVIndexPath& from, const BVIndexPath& to) override;
    void navigationCommitMovingRows() override;
    bool navigationAllowsStartDrag() override { return true; }
    // Former indexes of the categories in their new order; empty outside a move.
    const std::vector<int64_t>& reorderedCategoryIndexes() const
    {
        return reorderedCategoryIndexes_;
    }

    // Task rows of this tool dropped on another category move there (their assignee stays);
    // texts dropped on a category become new tasks of it.
    bool navigationWillDropSourceIndexPaths(const QList<BVIndexPath>& paths, BVOverview* source,
                                            const BVIndexPath& path) override;
    bool navigationDidDropSourceIndexPaths(const QList<BVIndexPath>& paths, BVOverview* source,
                                           const BVIndexPath& path) override;
    bool navigationWillDropTexts(const QStringList& texts, const BVIndexPath& path) override;
    bool navigationDidDropTexts(const QStringList& texts, const BVIndexPath& path) override;

private:
    std::shared_ptr<BVCategory> shownCategory() const;
    std::shared_ptr<BVCategory> categoryAtRow(const BVIndexPath& path) const;
    void deleteSelectedCategory();

    std::vector<int64_t> reorderedCategoryIndexes_;
};
