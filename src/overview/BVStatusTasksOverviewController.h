// BVStatusTasksOverviewController: the controller of a list of one status with a project filter
// (the Inbox, Someday and Archive tools): the title names the project, and the filter's items
// choose it.
#pragma once

#include "overview/BVBaseTasksOverviewController.h"

class BVStatusTasksOverviewModel;
class EXChoiceList;

class BVStatusTasksOverviewController : public BVBaseTasksOverviewController {
public:
    // Null before the view loads.
    BVStatusTasksOverviewModel* statusTasksModel() const;

    // Inherited handling, then the title and the filter's choices and icons.
    void didReloadDataForModel(BVOverviewModel& model) override;
    // The item's project, or every project for a value of 0 or less (or a project that is gone);
    // the list refills.
    void overviewDidSelectFilterItemAtIndexPath(const BVIndexPath& path) override;

protected:
    // The projects the filter offers: those not archived.
    virtual std::shared_ptr<EXChoiceList> projectFilterChoiceList() const;
};
