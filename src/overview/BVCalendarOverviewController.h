// BVCalendarOverviewController: the Calendar tool. The title bar steps between months; dragging
// tasks to another day gives them that day (08:00); a project filter limits the grid. Main
// thread only.
#pragma once

#include "overview/BVBaseTasksOverviewController.h"

#include <QList>

#include <optional>

class BVCalendarTasksOverviewModel;

class BVCalendarOverviewController : public BVBaseTasksOverviewController {
public:
    std::shared_ptr<BVOverviewModel> createOverviewModel() override;
    // Null before the view loads.
    BVCalendarTasksOverviewModel* calendarTasksModel() const;

    // The title, the project filter's choices and icons, the title bar's first day and the
    // table's insertion section (today's) follow each reload.
    void didReloadDataForModel(BVOverviewModel& model) override;
    int64_t heightForHeaderInOverviewSection(int64_t) override { return 30; }
    bool overviewCanEditRowAtIndexPath(const BVIndexPath&) override { return true; }
    bool overviewCanMoveRowAtIndexPath(const BVIndexPath&) override { return true; }
    // Rows move to other days only; the inline-insert row does not move.
    BVIndexPath overviewTargetIndexPathForMoveFromRowAtIndexPath(
        const BVIndexPath& from, const BVIndexPath& proposed) override;
    void overviewBeginMovingRows() override;
    void overviewMoveRowAtIndexPath(const BVIndexPath& from, const BVIndexPath& to) override;
    // Every moved task gets 08:00 of the first target's day (its reminder moves along) and is
    // saved; one that cannot be saved goes back to the day it is stored with, and a sheet says
    // so.
    void overviewCommitMovingRows() override;
    // The item's value is a project id; 0 or less shows every project.
    void overviewDidSelectFilterItemAtIndexPath(const BVIndexPath& path) override;

    // The title bar's buttons.
    void calendarOverviewDidSelectPreviousButton();
    void calendarOverviewDidSelectTodayButton();
    void calendarOverviewDidSelectNextButton();
    // The section's day in full and how many tasks are due that day ("Sunday, 13 December 2026,
    // 2 tasks").
    // Null out of the grid.
    QString accessibleTextForDay(int64_t section) const;
    // -1 without a model or when today is not shown.
    int64_t sectionForToday() const;

private:
    std::optional<QList<BVIndexPath>> indexPathsOfMovedRows_;
    std::optional<QList<BVIndexPath>> targetIndexPathsOfMovedRows_;
    std::optional<BVIndexPath> targetIndexPathForMovedRows_;
};
