// BVTasksTodayOverviewController: the Today tool, the start-up tool, with its Focus and All scopes.
// Base of the Projects, Categories and Flagged controllers.
#pragma once

#include "overview/BVBaseTasksOverviewController.h"

class BVTodayTasksOverviewModel;

class BVTasksTodayOverviewController : public BVBaseTasksOverviewController {
public:
    std::shared_ptr<BVOverviewModel> createOverviewModel() override;
    // Null before the view loads.
    BVTodayTasksOverviewModel* todayTasksModel() const;

    // Inherited steps, then the Focus and All scope buttons when configureShowAllScoping.
    void overviewDidLoad() override;
    // The model's focus follows the scope before it refills.
    void overviewWillAppear() override;
    // Any scope button flips between Focus and All and refills the lists.
    void overviewDidSelectScope(int64_t index) override;

    // Whether the scope bar is set up (true unless a subclass turns it off before loading).
    bool configureShowAllScoping() const { return configureShowAllScoping_; }
    void setConfigureShowAllScoping(bool flag) { configureShowAllScoping_ = flag; }
    bool showAll() const { return showAll_; }
    void setShowAll(bool flag) { showAll_ = flag; }

private:
    bool configureShowAllScoping_ = true;
    bool showAll_ = false;
};
