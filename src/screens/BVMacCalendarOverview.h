// BVMacCalendarOverview: the Calendar tool's screen: the tabular overview with the month grid in
// place of the task table and the tall title bar whose buttons step the month.
#pragma once

#include "screens/BVMacCalendarTitleBarDelegate.h"
#include "screens/BVMacTabularOverview.h"

class BVMacCalendarOverview : public BVMacTabularOverview, public BVMacCalendarTitleBarDelegate {
    Q_OBJECT
    friend class BVMacOverview;

public:
    // A BVMacCalendarTitleBar, 92 high, reporting its buttons here.
    BVMacTitleBar* createOverviewTitleBar() override;
    // A BVMacCalendarView: multiple selection, day headers 30 high.
    BVMacTableView* createOverviewTableViewWithFrame(const QRectF& frame,
                                                     BVMacTitleBar* titleBar) override;

    // The buttons go to the Calendar controller.
    void calendarTitleBarDidSelectPreviousButton(BVMacCalendarTitleBar* bar) override;
    void calendarTitleBarDidSelectTodayButton(BVMacCalendarTitleBar* bar) override;
    void calendarTitleBarDidSelectNextButton(BVMacCalendarTitleBar* bar) override;

    // BVOverview's optional operations: the weekday captions' first day, and the day an insert
    // opens in (today's).
    void setOverviewTitleBarStartDate(const QDateTime& date) override;
    void setOverviewDefaultInsertionSection(int64_t section) override;

protected:
    explicit BVMacCalendarOverview(const QRectF& frame) : BVMacTabularOverview(frame) {}
};
