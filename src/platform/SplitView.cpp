// Dividers are not views: they are the gaps between the visible panes, painted by the split
// view itself and hit-tested with a few points of slack so that a thin divider can be grabbed.
#include "platform/SplitView.h"

#include "platform/StandardColors.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// Added on both sides of a divider across its length, so a divider 1 thick can be grabbed over a
// band of 7.
constexpr double DividerGrabSlack = 3.0;

} // namespace

SplitView::SplitView(const QRectF& frame)
    : View(frame)
{
}

void SplitView::setVertical(bool flag)
{
    vertical_ = flag;
    // The panes are shared out by their extents along the new axis. Panes laid out the other way
    // all spanned that axis, so they come out equal in size.
    adjustSubviews();
    setNeedsDisplay();
}

double SplitView::dividerThickness() const
{
    return 1.0;
}

QColor SplitView::dividerColor() const
{
    return StandardColors::splitViewDivider();
}

void SplitView::drawDividerInRect(QPainter& painter, const QRectF& rect)
{
    const QColor color = dividerColor();
    if (color.isValid())
        painter.fillRect(rect, color);
}

// Divider i lies between panes i and i + 1 of this list, not of subviews(), so hiding or showing a
// pane can renumber the dividers.
QList<View*> SplitView::visiblePanes() const
{
    QList<View*> panes;
    for (View* pane : subviews()) {
        if (!pane->isHidden())
            panes.append(pane);
    }
    return panes;
}

// Scales the visible panes along the split axis to fill the bounds, in proportion to their present
// extents, and stretches them across the other axis. Side by side in a width of 301 with a divider
// of 1, panes 50 and 100 wide share 300: they become 100 and 200 wide, at 0 and 101.
void SplitView::adjustSubviews()
{
    const QList<View*> panes = visiblePanes();
    if (panes.isEmpty())
        return;
    const double thickness = dividerThickness();
    const QSizeF size = bounds().size();
    const double available = std::max(0.0, (vertical_ ? size.width() : size.height())
                                               - thickness * double(panes.size() - 1));
    double current = 0;
    for (const View* pane : panes)
        current += std::max(0.0, vertical_ ? pane->frame().width() : pane->frame().height());
    double position = 0;
    double used = 0;
    for (qsizetype i = 0; i < panes.size(); ++i) {
        View* pane = panes.at(i);
        const double extent = std::max(0.0, vertical_ ? pane->frame().width()
                                                       : pane->frame().height());
        double share = current > 0 ? std::round(extent * available / current)
                                   : std::round(available / double(panes.size()));
        // The last pane takes what rounding left over: three equal panes sharing 100 get 33, 33
        // and 34.
        if (i + 1 == panes.size())
            share = available - used;
        // Rounding up can use more than there is: four equal panes sharing 2 get 1 each for the
        // first three, leaving -1 for the last, which becomes 0.
        share = std::max(0.0, share);
        pane->setFrame(vertical_ ? QRectF(position, 0, share, size.height())
                                 : QRectF(0, position, size.width(), share));
        used += share;
        position += share + thickness;
    }
    setNeedsDisplay();
}

QRectF SplitView::dividerRect(int dividerIndex) const
{
    const QList<View*> panes = visiblePanes();
    if (dividerIndex < 0 || dividerIndex + 1 >= panes.size())
        return QRectF();
    const QRectF pane = panes.at(dividerIndex)->frame();
    const double thickness = dividerThickness();
    if (vertical_)
        return QRectF(pane.right(), 0, thickness, bounds().height());
    return QRectF(0, pane.bottom(), bounds().width(), thickness);
}

void SplitView::setPosition(double position, int dividerIndex)
{
    const QList<View*> panes = visiblePanes();
    if (dividerIndex < 0 || dividerIndex + 1 >= panes.size())
        return;
    View* before = panes.at(dividerIndex);
    View* after = panes.at(dividerIndex + 1);
    const double thickness = dividerThickness();
    const QRectF a = before->frame();
    const QRectF b = after->frame();
    if (vertical_) {
        // Only the two neighbours change, so the divider stays between the near edge of one and
        // the far edge of the other. With panes at 0 to 100 and 101 to 301, position 500 becomes
        // 300 and the second pane shrinks to nothing. The inner max keeps the upper limit from
        // falling below the lower, which std::clamp requires.
        const double x = std::clamp(position, a.left(), std::max(a.left(), b.right() - thickness));
        before->setFrame(QRectF(a.left(), a.top(), x - a.left(), a.height()));
        after->setFrame(QRectF(x + thickness, b.top(), b.right() - x - thickness, b.height()));
    } else {
        const double y = std::clamp(position, a.top(), std::max(a.top(), b.bottom() - thickness));
        before->setFrame(QRectF(a.left(), a.top(), a.width(), y - a.top()));
        after->setFrame(QRectF(b.left(), y + thickness, b.width(), b.bottom() - y - thickness));
    }
    setNeedsDisplay();
}

void SplitView::setFrameSize(const QSizeF& size)
{
    const QSizeF old = frame().size();
    View::setFrameSize(size);
    // An unchanged size skips the layout, which would round pane sizes that a drag left
    // fractional.
    if (size != old)
        adjustSubviews();
}

void SplitView::drawRect(QPainter& painter, const QRectF&)
{
    // With no visible pane this is -1 and the loop does not run.
    const qsizetype dividers = visiblePanes().size() - 1;
    for (int i = 0; i < dividers; ++i)
        drawDividerInRect(painter, dividerRect(i));
}

int SplitView::dividerAt(const QPointF& point) const
{
    const qsizetype dividers = visiblePanes().size() - 1;
    for (int i = 0; i < dividers; ++i) {
        const QRectF grab = vertical_
            ? dividerRect(i).adjusted(-DividerGrabSlack, 0, DividerGrabSlack, 0)
            : dividerRect(i).adjusted(0, -DividerGrabSlack, 0, DividerGrabSlack);
        if (grab.contains(point))
            return i;
    }
    return -1;
}

void SplitView::mouseDown(const Event& event)
{
    // Kept until mouseUp, so the drag goes on with the same divider even when the pointer leaves
    // its grab band.
    draggedDivider_ = dividerAt(convertPointFromView(event.locationInWindow(), nullptr));
    if (draggedDivider_ < 0)
        View::mouseDown(event);
}

void SplitView::mouseDragged(const Event& event)
{
    if (draggedDivider_ < 0) {
        View::mouseDragged(event);
        return;
    }
    const QPointF point = convertPointFromView(event.locationInWindow(), nullptr);
    // The pointer's coordinate becomes the divider's leading edge; setPosition limits it when the
    // pointer goes past the neighbouring panes.
    setPosition(vertical_ ? point.x() : point.y(), draggedDivider_);
}

void SplitView::mouseUp(const Event& event)
{
    if (draggedDivider_ < 0) {
        View::mouseUp(event);
        return;
    }
    draggedDivider_ = -1;
}

} // namespace platform
