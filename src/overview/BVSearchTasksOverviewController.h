// BVSearchTasksOverviewController: the hidden Search tool: the search bar is open while it shows,
// each search refills the results, and leaving the search returns to the tool shown before.
#pragma once

#include "overview/BVBaseTasksOverviewController.h"

class BVSearchTasksOverviewModel;

class BVSearchTasksOverviewController : public BVBaseTasksOverviewController {
public:
    std::shared_ptr<BVOverviewModel> createOverviewModel() override;
    // Null before the view loads.
    BVSearchTasksOverviewModel* searchTasksModel() const;

    void overviewDidLoad() override;
    void overviewDidAppear() override;
    void overviewWillDisappear() override;
    // A search over the whole repository in the chosen category; an empty text shows no results
    // and queries nothing.
    void overviewDidSearchForString(const QString& text) override;
    void overviewDidClearSearch() override;
    // Back to the tool shown before Search, through the application.
    void overviewDidExitSearch() override;
};
