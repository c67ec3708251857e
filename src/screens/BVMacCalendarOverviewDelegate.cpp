// BVMacCalendarOverviewDelegate: the grid, today's colours and the notes.
#include "screens/BVMacCalendarOverviewDelegate.h"

#include "overview/BVCalendarOverviewController.h"

#include "screens/BVMacCalendarOverview.h"
#include "screens/BVMacCalendarOverviewHeaderView.h"
#include "screens/BVMacOrganizeTaskOverviewCell.h"
#include "toolkit/BVMacColor.h"

// Supplies the calendar's view, colours, headers and cells. Making the view also stores a weak
// pointer to it, through which isToday asks the controller for today's section; the section
// background and the header both follow that answer. Before the view is made, or after it is
// destroyed, no section counts as today.
BVMacOverview* BVMacCalendarOverviewDelegate::createOverviewForToolWithIdentifier(
    const QString&, const QRectF& frame)
{
    auto* view = BVMacOverview::create<BVMacCalendarOverview>(frame);
    calendarOverview_ = view;
    return view;
}

bool BVMacCalendarOverviewDelegate::isToday(int64_t section) const
{
    const auto* controller = calendarOverview_
        ? dynamic_cast<const BVCalendarOverviewController*>(calendarOverview_->controller())
        : nullptr;
    // The test for a negative section keeps -1 from matching, should the controller answer with a
    // negative number.
    return controller && section >= 0 && section == controller->sectionForToday();
}

std::shared_ptr<BVColor> BVMacCalendarOverviewDelegate::overviewBackgroundColor()
{
    return namedColor("CalendarBackground");
}

std::shared_ptr<BVColor> BVMacCalendarOverviewDelegate::overviewBackgroundColorForSection(
    int64_t section)
{
    return isToday(section) ? namedColor("CalendarSectionTodayBackground") : nullptr;
}

BVMacSectionHeaderView* BVMacCalendarOverviewDelegate::overviewViewForHeaderInSection(
    int64_t section)
{
    auto* header = new BVMacCalendarOverviewHeaderView();
    // Decided once, as the header is made; nothing here recolours a header that already exists
    // when the day changes.
    if (isToday(section)) {
        header->setBackgroundColor(BVMacColorNamed(QStringLiteral("CalendarSectionTodayBackground")));
        header->setTextColor(Qt::white);
    }
    return header;
}

BVMacTaskOverviewCell* BVMacCalendarOverviewDelegate::createTaskCell(const BVIndexPath& path)
{
    return new BVMacOrganizeTaskOverviewCell(path, true, false);
}
