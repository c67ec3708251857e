// BVMacCalendarView: week rows of seven day columns.
#include "screens/BVMacCalendarView.h"

#include "screens/BVMacCalendarTitleBar.h"
#include "toolkit/BVMacColor.h"
#include "toolkit/BVMacTableViewDelegate.h"
#include "values/EXCalendar.h"

#include <QPainter>

#include <cmath>
#include <numeric>

BVMacCalendarView::BVMacCalendarView(const QRectF& frame) : BVMacTableView(frame)
{
    setSupportsLeftRightCursorMovement(true);
}

double BVMacCalendarView::cellWidthForTotalWidth(double totalWidth) const
{
    // Rounding keeps the columns on whole points, so seven of them may miss the available width by
    // up to 3.5 points: 730 gives columns of 104, 728 in all.
    return std::max(0.0, std::round((totalWidth - left() - right()) / 7));
}

QSizeF BVMacCalendarView::preferredSize() const
{
    auto* self = const_cast<BVMacCalendarView*>(this);
    // The sections are counted and measured below, so the data has to be loaded first.
    self->loadData();
    const double width = maximumContentSizeForScrollView(enclosingScrollView()).width();
    const double cellWidth = cellWidthForTotalWidth(width);
    // This cache is rebuilt on each call and is what positioning, drawing and hit testing read.
    // After a change of content or width they see the old rows until preferredSize runs again.
    weekSectionHeights_.clear();
    // Integer division drops an incomplete last week: 36 sections give 5 rows, and the 36th
    // section gets no height of its own.
    const int64_t weeks = numberOfSections() / 7;
    for (int64_t week = 0; week < weeks; ++week) {
        // The tallest day sets the row: days of 60, 120 and 90 points give 120, while a week of
        // short days stays at the minimum.
        double height = kMinimumWeekHeight;
        for (int64_t day = 0; day < 7; ++day)
            height = std::max(height, preferredSizeForSection(week * 7 + day, cellWidth).height());
        weekSectionHeights_.push_back(height);
    }
    const double total
        = std::accumulate(weekSectionHeights_.begin(), weekSectionHeights_.end(), 0.0);
    return QSizeF(width, top() + bottom() + total);
}

// Adds up the rows above the week. An index past the end gives the bottom of the last row: with a
// top inset of 0 and rows of 80 and 120, week 1 starts at 80, and weeks 2 and 5 both give 200.
double BVMacCalendarView::weekTop(int64_t week) const
{
    double y = top();
    for (int64_t k = 0; k < week && k < int64_t(weekSectionHeights_.size()); ++k)
        y += weekSectionHeights_[size_t(k)];
    return y;
}

QPointF BVMacCalendarView::adjustLocationOfSection(int64_t section, const QPointF&,
                                                   double cellWidth)
{
    // Positioning a section also hands the column width to the title bar, which keeps its captions
    // and lines in step with the grid.
    if (calendarTitleBar_)
        calendarTitleBar_->setSectionWidth(cellWidth);
    // The suggested position is ignored. Section 9, for example, lands in column 2 of week 1.
    return QPointF(double(section % 7) * cellWidth + left(), weekTop(section / 7));
}

QPointF BVMacCalendarView::adjustLocationAfterLastSection(const QPointF& location, double)
{
    return QPointF(location.x(), weekTop(int64_t(weekSectionHeights_.size())));
}

void BVMacCalendarView::applyLayout()
{
    // The table goes first, so the title bar can use any column width handed over while the
    // sections were being positioned.
    BVMacTableView::applyLayout();
    if (calendarTitleBar_)
        calendarTitleBar_->applyLayout();
}

void BVMacCalendarView::drawRect(QPainter& painter, const QRectF&)
{
    const double width = frame().width();
    QColor background = backgroundColor();
    // The delegate's colour replaces the view's own when it is a BVMacColor; a null or other
    // result leaves the view's colour in place.
    if (delegateImplements(BVMacTableViewDelegate::BackgroundColor))
        if (auto colour = std::dynamic_pointer_cast<BVMacColor>(
                delegate()->backgroundColorForTableView(this)))
            background = colour->macColor();
    painter.fillRect(QRectF(QPointF(0, 0), frame().size()), background);

    const double c = cellWidthForTotalWidth(width);
    const QColor weekend = BVMacColorNamed(QStringLiteral("TasksCellBackgroundAlternate"));
    const bool sectionColours = delegateImplements(BVMacTableViewDelegate::BackgroundColorForSection);
    // Weekdays are numbered 1 to 7, and the two ends of that range count as the weekend.
    auto isWeekend = [](int64_t weekday) { return weekday == 1 || weekday == 7; };
    auto gridColour = [&](int64_t weekday) {
        return isWeekend(weekday) ? weekendGridColor() : weekdayGridColor();
    };
    const int64_t firstWeekday = EXCalendar::currentCalendar().firstWeekday();
    double x = left();
    double y = top();
    // The weekday is counted along with the sections, not read from their dates, so section 0 must
    // fall on the calendar's first weekday. With a first weekday of 2, the columns run 2 to 7 and
    // then 1, which puts the weekend in the last two.
    int64_t weekday = firstWeekday;
    int64_t column = 0;
    size_t week = 0;
    for (int64_t s = 0; s < numberOfSections() && week < weekSectionHeights_.size(); ++s) {
        const double h = weekSectionHeights_[week];
        std::shared_ptr<BVMacColor> colour;
        if (sectionColours)
            colour = std::dynamic_pointer_cast<BVMacColor>(
                delegate()->backgroundColorForSection(this, s));
        // A colour from the delegate takes precedence over the weekend shade.
        if (colour)
            painter.fillRect(QRectF(x, y, c, h), colour->macColor());
        else if (isWeekend(weekday))
            painter.fillRect(QRectF(x, y, c, h), weekend);
        x += c;
        // x has already moved on, so the line covers the last point of the cell just filled and
        // must be drawn after that fill. The seventh column has no line.
        if (column < 6)
            painter.fillRect(QRectF(x - 1, y, 1, h), gridColour(weekday));
        weekday = weekday == 7 ? 1 : weekday + 1;
        if (++column == 7) {
            y += h;
            x = left();
            column = 0;
            ++week;
        }
    }
    // The horizontal lines need a second pass: each lies on the first point of the next week,
    // whose fills would otherwise cover it.
    double bottom = top();
    for (double h : weekSectionHeights_) {
        bottom += h;
        int64_t day = firstWeekday;
        for (int i = 0; i < 7; ++i) {
            painter.fillRect(QRectF(i * c, bottom, c, 1), gridColour(day));
            day = day == 7 ? 1 : day + 1;
        }
    }
}

int64_t BVMacCalendarView::sectionAtPoint(const QPointF& point) const
{
    if (weekSectionHeights_.empty())
        return sectionForInsertion();
    const double c = cellWidthForTotalWidth(frame().width());
    int64_t column = 0;
    if (c > 0 && std::isfinite(point.x())) {
        // The column is clamped while still a double, so a far-off point cannot overflow the
        // integer. With columns of 100 and no inset, x = 250 gives 2, x = -5 gives 0 and x = 900
        // gives 6.
        const double at = std::floor((point.x() - left()) / c);
        column = at < 0 ? 0 : at > 6 ? 6 : int64_t(at);
    }
    double bottom = top();
    for (size_t week = 0; week < weekSectionHeights_.size(); ++week) {
        bottom += weekSectionHeights_[week];
        // The comparison is strict, so a point on a boundary belongs to the lower week: with rows
        // of 80 and 120 and no inset, y = 80 in column 2 gives section 9. A point above the grid
        // counts as the first week.
        if (bottom > point.y())
            return column + 7 * int64_t(week);
    }
    return sectionForInsertion();
}

int64_t BVMacCalendarView::sectionForInsertionAtPoint(const QPointF& point) const
{
    return sectionAtPoint(point);
}

int64_t BVMacCalendarView::sectionForDragAtPoint(const QPointF& point) const
{
    return sectionAtPoint(point);
}

QPointF BVMacCalendarView::defaultIndicatorOffsetForDragInSection(int64_t section) const
{
    // Uses the same formula as adjustLocationOfSection, so the drag indicator starts at the top
    // left corner of the day's cell.
    const double c = cellWidthForTotalWidth(frame().width());
    return QPointF(double(section % 7) * c + left(), weekTop(section / 7));
}
