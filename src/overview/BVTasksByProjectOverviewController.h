// BVTasksByProjectOverviewController: the Projects tool: the projects in the navigation pane and
// the open tasks of the chosen one in Today's sections, with Today's rows, editing and commands.
#pragma once

#include "overview/BVTasksTodayOverviewController.h"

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
    // The row's project becomes the shown one.
    void navigationDidSelectRowAtIndexPath(const BVIndexPath& path) override;
};
