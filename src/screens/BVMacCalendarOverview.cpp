// BVMacCalendarOverview: the grid, its title bar and the month buttons.
#include "screens/BVMacCalendarOverview.h"

#include "overview/BVCalendarOverviewController.h"

#include "screens/BVMacCalendarTitleBar.h"
#include "screens/BVMacCalendarView.h"
#include "toolkit/BVMacTableViewAccessible.h"

#include <QPointer>

namespace {

// Builds the calendar's title bar and day grid and carries calls between them and the controller.
// Button presses go to the controller through a checked cast and are dropped when the view has
// none of the calendar type. The start date and the insertion section come the other way, to the
// bar and the grid. The title bar has to exist before the grid, which is given it on creation.
BVCalendarOverviewController* calendarController(const BVMacCalendarOverview& view)
{
    return dynamic_cast<BVCalendarOverviewController*>(view.controller());
}

} // namespace

BVMacTitleBar* BVMacCalendarOverview::createOverviewTitleBar()
{
    auto* bar = new BVMacCalendarTitleBar(QRectF());
    bar->setHeight(92);
    return bar;
}

BVMacTableView* BVMacCalendarOverview::createOverviewTableViewWithFrame(const QRectF& frame,
                                                                        BVMacTitleBar* titleBar)
{
    auto* grid = new BVMacCalendarView(frame);
    grid->setAllowsMultipleSelections(true);
    grid->setSectionHeaderHeight(30);
    // A title bar of another type turns into null in the cast, and the grid is then given null.
    grid->setCalendarTitleBar(dynamic_cast<BVMacCalendarTitleBar*>(titleBar));
    // A screen reader reads the grid as a table of weeks whose cells are the days.
    BVMacTableViewAccessible::readSectionsAsGroups(
        grid, BVMacTableViewAccessible::Sections::Cells, 7,
        [overview = QPointer<BVMacCalendarOverview>(this)](int64_t section) {
            // The grid keeps this callback, and it may be called when the overview is already
            // gone; the QPointer is then null and the text comes back empty.
            BVCalendarOverviewController* controller
                = overview ? calendarController(*overview) : nullptr;
            return controller ? controller->accessibleTextForDay(section) : QString();
        });
    return grid;
}

void BVMacCalendarOverview::calendarTitleBarDidSelectPreviousButton(BVMacCalendarTitleBar*)
{
    if (BVCalendarOverviewController* controller = calendarController(*this))
        controller->calendarOverviewDidSelectPreviousButton();
}

void BVMacCalendarOverview::calendarTitleBarDidSelectTodayButton(BVMacCalendarTitleBar*)
{
    if (BVCalendarOverviewController* controller = calendarController(*this))
        controller->calendarOverviewDidSelectTodayButton();
}

void BVMacCalendarOverview::calendarTitleBarDidSelectNextButton(BVMacCalendarTitleBar*)
{
    if (BVCalendarOverviewController* controller = calendarController(*this))
        controller->calendarOverviewDidSelectNextButton();
}

void BVMacCalendarOverview::setOverviewTitleBarStartDate(const QDateTime& date)
{
    // A date that arrives while there is no calendar title bar is dropped, not kept for later.
    if (auto* bar = dynamic_cast<BVMacCalendarTitleBar*>(overviewTitleBar())) {
        bar->setStartDate(date);
        // The layout comes after the date, so that it works from the new one.
        bar->applyLayout();
    }
}

void BVMacCalendarOverview::setOverviewDefaultInsertionSection(int64_t section)
{
    // Likewise, a section set before the grid exists is lost and has to be set again.
    if (BVMacTableView* grid = overviewTableView())
        grid->setDefaultInsertionSection(section);
}
