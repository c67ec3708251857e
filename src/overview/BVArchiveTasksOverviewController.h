// BVArchiveTasksOverviewController: the Archive tool: completed, cancelled or trashed tasks by
// scope, with a filter by project (archived ones too) whose status the title bar shows and
// advances.
#pragma once

#include "overview/BVStatusTasksOverviewController.h"

class BVArchiveTasksOverviewModel;

class BVArchiveTasksOverviewController : public BVStatusTasksOverviewController {
public:
    std::shared_ptr<BVOverviewModel> createOverviewModel() override;
    // Null before the view loads.
    BVArchiveTasksOverviewModel* archiveTasksModel() const;

    // Inherited steps, then the three scope icons (tinted images from the image registry).
    void overviewDidLoad() override;
    // Rows show when their status changed.
    void configureOverviewCell(BVOverviewCell* cell, const BVIndexPath& path) override;
    // Inherited handling, the filter's default icon, and the project's title and status.
    void didReloadDataForModel(BVOverviewModel& model) override;
    // 0 completed, 1 cancelled, 2 trash; the list refills in any case.
    void overviewDidSelectScope(int64_t index) override;
    void overviewStatusIconSelected() override;
    // Sheet 7 answers the filtered project's completion; the others go to the inherited handling.
    void confirmationSheet(int64_t sheetId, int64_t button) override;

protected:
    std::shared_ptr<EXChoiceList> projectFilterChoiceList() const override;
};
