// BVCalendarTasksOverviewModel: one month as a grid of whole weeks, one section per day from the
// calendar's first weekday on or before the 1st, each holding the open tasks due that day;
// optionally of one project. The shown month stays between reloads.
#pragma once

#include "overview/BVTasksOverviewModel.h"

#include <QDateTime>

#include <memory>

class BVProject;

class BVCalendarTasksOverviewModel : public BVTasksOverviewModel {
public:
    // Reads the tasks this month's grid shows (of every project) on another thread, for the
    // first look at the Calendar (BVObjectManager::listMyDueTasksFromInBackground).
    static void readThisMonthAhead();
    // "<month name> <year>" in the user's locale, and " - " with the project's name under a
    // filter.
    QString title() override;
    // Steps the month (over a year end) or returns to today's, dropping an open inline insert.
    bool reloadDataForPreviousMonth();
    bool reloadDataForNextMonth();
    bool reloadDataForThisMonth();
    // The section of today; -1 when today is outside the grid.
    int64_t sectionForToday() const;
    // 08:00 of the section's day.
    QDateTime defaultDueForIndexPath(const BVIndexPath& path) override;
    // The end of the section; -1 means today's section, or the last day when today is not
    // shown.
    std::optional<BVIndexPath> indexPathForAppendPositionInSection(int64_t section) const override;
    // Of the filter's project, due at 08:00 of the path's day.
    std::shared_ptr<BVTask> createTaskForIndexPath(const BVIndexPath& path) override;
    // The day of an open (Actionable or In progress) dated task inside the grid, of the
    // filter's project; -1 otherwise.
    int64_t targetSectionForTask(const BVTask& task) override;

    // Null: every project.
    const std::shared_ptr<BVProject>& project() const { return project_; }
    void setProject(std::shared_ptr<BVProject> project) { project_ = std::move(project); }
    // 0 until the first reload.
    int64_t year() const { return year_; }
    int64_t month() const { return month_; }
    // Shows the month on the next reload.
    void setYearAndMonth(int64_t year, int64_t month)
    {
        year_ = year;
        month_ = month;
    }
    // 08:00 of the first grid day; invalid until the first reload.
    const QDateTime& startDate() const { return startDate_; }
    // Grid days before the 1st of the month (0..6).
    int64_t firstDayOfMonthOffset() const { return firstDayOfMonthOffset_; }
    // The start of the section's day.
    QDateTime dayOfSection(int64_t section) const;
    // 4 to 6.
    int64_t weekCount() const { return weekCount_; }

protected:
    bool reloadTaskLists() override;

private:
    QDateTime firstOfMonth() const;

    std::shared_ptr<BVProject> project_;
    int64_t year_ = 0;
    int64_t month_ = 0;
    QDateTime startDate_;
    int64_t firstDayOfMonthOffset_ = 0;
    int64_t weekCount_ = 0;
};
