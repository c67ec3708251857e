// BVMacOrganizeView: columns instead of stacked sections.
#include "screens/BVMacOrganizeView.h"

#include "screens/BVMacOrganizeTitleBar.h"
#include "toolkit/BVMacColor.h"
#include "toolkit/BVMacTableViewDataSource.h"
#include "toolkit/BVMacTableViewDelegate.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Gives the top and bottom of the strip to draw, both kept within 0 and height. A dirty rectangle
// from 100.4 to 160.2 on a board 1000 high gives 99 and 162: whole pixels outwards, then one more
// each way.
std::pair<double, double> rulesBand(const QRectF& dirty, double height)
{
    // A rectangle without width or height counts as no limit, so the whole board is drawn.
    if (!dirty.isValid())
        return {0, height};
    // Whole pixels around the dirty rectangle, so that nothing it touches is left out.
    return {std::clamp(std::floor(dirty.top()) - 1, 0.0, height),
            std::clamp(std::ceil(dirty.bottom()) + 1, 0.0, height)};
}

// Rules lie at multiples of 61, starting at 61 and not at 0. For top 99, floor(98 / 61) is 1, so
// drawing starts at 61 and goes on with 122, the first inside the band.
double firstRuleFrom(double top)
{
    // A rule covers [y, y + 1): the first one reaching below `top`.
    const double index = std::max(1.0, std::floor((top - 1) / BVMacOrganizeView::kRuleSpacing));
    return index * BVMacOrganizeView::kRuleSpacing;
}

} // namespace

BVMacOrganizeView::BVMacOrganizeView(const QRectF& frame) : BVMacTableView(frame)
{
    // The sections stand side by side, so the left and right keys have a column to go to.
    setSupportsLeftRightCursorMovement(true);
}

// Rounding can make five columns a little wider or narrower than the room: 1003 between the insets
// gives 200.6, so 201 each and 1005 together.
double BVMacOrganizeView::cellWidthForTotalWidth(double totalWidth) const
{
    return std::max(0.0, std::round((totalWidth - left() - right()) / kColumns));
}

QSizeF BVMacOrganizeView::preferredSize() const
{
    // Loading changes the table, but this override has to be const.
    auto* self = const_cast<BVMacOrganizeView*>(this);
    self->loadData();
    const double width = maximumContentSizeForScrollView(enclosingScrollView()).width();
    const double cellWidth = cellWidthForTotalWidth(width);
    // The columns share one top edge, so the highest section counts, not the sum of them.
    double tallest = 0;
    for (int64_t s = 0; s < numberOfSections(); ++s)
        tallest = std::max(tallest, preferredSizeForSection(s, cellWidth).height());
    maximumSectionHeight_ = 0;
    return QSizeF(width, tallest + top() + bottom());
}

// Counts on being called for the sections in order from 0, because section 0 starts a new maximum.
// With a cell width of 200 and a left inset of 10, section 2 goes to x 410.
QPointF BVMacOrganizeView::adjustLocationOfSection(int64_t section, const QPointF& suggested,
                                                   double cellWidth)
{
    if (section == 0)
        maximumSectionHeight_ = 0;
    if (organizeTitleBar_)
        organizeTitleBar_->setSectionWidth(cellWidth);
    // The suggestion lies at the bottom of the column before.
    maximumSectionHeight_ = std::max(maximumSectionHeight_, suggested.y());
    return QPointF(double(section) * cellWidth + left(), top());
}

// Adds the bottom of the last column, which adjustLocationOfSection can't see since it is given
// the bottom of the column before. The y returned is that of the tallest column, so the content
// reaches below all of them.
QPointF BVMacOrganizeView::adjustLocationAfterLastSection(const QPointF& location, double)
{
    maximumSectionHeight_ = std::max(maximumSectionHeight_, location.y());
    return QPointF(location.x(), maximumSectionHeight_);
}

void BVMacOrganizeView::applyLayout()
{
    BVMacTableView::applyLayout();
    if (!organizeTitleBar_)
        return;
    BVMacTableViewDataSource* source = dataSource();
    // With another number of sections the bar keeps the titles it had.
    if (source && source->numberOfSectionsInTableView(this) == kColumns) {
        QStringList titles;
        for (int64_t s = 0; s < kColumns; ++s)
            titles.append(source->titleForHeaderInSection(this, s));
        organizeTitleBar_->setSectionTitles(titles);
    }
    // Comes last, so that the bar is laid out with the new captions.
    organizeTitleBar_->applyLayout();
}

void BVMacOrganizeView::drawRect(QPainter& painter, const QRectF& dirty)
{
    const double width = frame().width();
    const double height = frame().height();
    QColor background = backgroundColor();
    if (delegateImplements(BVMacTableViewDelegate::BackgroundColor))
        if (auto colour = std::dynamic_pointer_cast<BVMacColor>(
                delegate()->backgroundColorForTableView(this)))
            background = colour->macColor();
    const QColor alternate = BVMacColorNamed(QStringLiteral("TasksCellBackgroundAlternate"));
    const double c = cellWidthForTotalWidth(width);
    // The board is as tall as its longest column (tens of thousands of notes in the Inbox): only
    // the band being drawn is filled and ruled.
    const auto [top, bottom] = rulesBand(dirty, height);
    for (int64_t column = 0; column < kColumns - 1; ++column)
        painter.fillRect(QRectF(double(column) * c, top, c, bottom - top),
                         column % 2 == 0 ? alternate : background);
    // The fifth column runs to the right edge and takes up what rounding left over: at width 1003
    // without insets it starts at 804 and is 199 wide.
    painter.fillRect(QRectF(4 * c, top, width - 4 * c, bottom - top), alternate);
    const QColor rule = BVMacColorNamed(QStringLiteral("TasksRowSeparator"));
    for (double y = firstRuleFrom(top); y <= bottom && y - kRuleSpacing < height;
         y += kRuleSpacing)
        painter.fillRect(QRectF(0, y, width, 1), rule);
}

// Turns x into a column index, held to the first and last section. With columns of 200 and a left
// inset of 10, x 615 gives floor(3.025), column 3.
int64_t BVMacOrganizeView::columnAtX(double x) const
{
    const double c = cellWidthForTotalWidth(frame().width());
    const int64_t sections = numberOfSections();
    // A board not laid out yet, or narrower than its insets, has no columns to tell apart.
    if (!(c > 0) || sections <= 0 || !std::isfinite(x))
        return 0;
    const double column = std::floor((x - left()) / c);
    if (column < 0)
        return 0;
    // Compared as double before the cast, because a very large x would not fit into an int64_t.
    if (column >= double(sections - 1))
        return sections - 1;
    return int64_t(column);
}

int64_t BVMacOrganizeView::sectionForInsertionAtPoint(const QPointF& point) const
{
    return columnAtX(point.x());
}

int64_t BVMacOrganizeView::sectionForDragAtPoint(const QPointF& point) const
{
    return columnAtX(point.x());
}

// The same corner that adjustLocationOfSection gives the column, so the indicator starts where the
// column's rows do.
QPointF BVMacOrganizeView::defaultIndicatorOffsetForDragInSection(int64_t section) const
{
    const double c = cellWidthForTotalWidth(frame().width());
    return QPointF(double(section) * c + left(), top());
}
