// BVMacCalendarOverviewHeaderView: a plain day number.
#include "screens/BVMacCalendarOverviewHeaderView.h"

#include "platform/Font.h"

#include <QPainter>

// Shows a day's header with right-aligned text over an optional fill. The constructor sets the
// background and border colours to invalid ones and drawRect fills only with a valid background,
// so a header stays unfilled until given a colour.
BVMacCalendarOverviewHeaderView::BVMacCalendarOverviewHeaderView(const QRectF& frame)
    : BVMacSectionHeaderView(frame)
{
    setBackgroundColor(QColor());
    setBackgroundAlternativeColor(QColor());
    setBorderColor(QColor());
    setBorderAlternativeColor(QColor());
    setTextColor(QColor(185, 192, 202));
    labelView()->setAlignment(platform::TextField::Alignment::Right);
    labelView()->setFont(platform::Font::systemFont(20));
}

void BVMacCalendarOverviewHeaderView::drawRect(QPainter& painter, const QRectF&)
{
    // The fill stops one unit short of the right edge: a width of 100 is painted from 0 to 99.
    if (backgroundColor().isValid())
        painter.fillRect(QRectF(0, 0, frame().width() - 1, frame().height()), backgroundColor());
}
