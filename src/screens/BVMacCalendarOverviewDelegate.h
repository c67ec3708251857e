// BVMacCalendarOverviewDelegate: the look of the Calendar tool: the month grid screen, plain
// sticky notes, and today's day in its own colour with a white day number.
#pragma once

#include "screens/BVMacCalendarOverview.h"
#include "screens/BVMacTasksOverviewDelegate.h"

#include <QPointer>

class BVMacCalendarOverviewDelegate : public BVMacTasksOverviewDelegate {
public:
    // Keeps the view it makes (weakly) to ask its controller for today's section.
    BVMacOverview* createOverviewForToolWithIdentifier(const QString& identifier,
                                                       const QRectF& frame) override;
    BVMacCalendarOverview* calendarOverview() const { return calendarOverview_; }

    // "CalendarBackground".
    std::shared_ptr<BVColor> overviewBackgroundColor() override;
    // "CalendarSectionTodayBackground" for today's section; null for the others.
    std::shared_ptr<BVColor> overviewBackgroundColorForSection(int64_t section) override;
    // A day header; today's on the today colour with white text.
    BVMacSectionHeaderView* overviewViewForHeaderInSection(int64_t section) override;
    BVMacTaskOverviewCell* createTaskCell(const BVIndexPath& path) override;

private:
    bool isToday(int64_t section) const;

    QPointer<BVMacCalendarOverview> calendarOverview_;
};
