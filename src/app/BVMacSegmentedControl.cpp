/*
 * Draws a row of joined buttons as one rounded face and turns a left press and release on the same
 * enabled segment into one call of the action. Positions come from rectForSegment, which adds up
 * the stored widths; painting, hit testing and tooltips all go through it, so they agree. The
 * mouse handlers and the painter share pressed_, which is set from press to release, while
 * selected_ is set only as long as the action runs. Setters ignore an index outside the row, so
 * the segment count has to be set before images, labels and widths.
 */
#include "app/BVMacSegmentedControl.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

BVMacSegmentedControl::BVMacSegmentedControl(QWidget* parent) : QWidget(parent)
{
    // The window routes every key itself; a click does not take the keyboard from the list.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

// A negative count becomes 0. Segments that remain keep their settings; added ones start enabled,
// with width 0 and no image or label.
void BVMacSegmentedControl::setSegmentCount(int64_t count)
{
    segments_.resize(size_t(std::max<int64_t>(count, 0)));
    update();
}

void BVMacSegmentedControl::setImage(const platform::Image& image, int64_t segment)
{
    if (valid(segment))
        segments_[size_t(segment)].image = image;
    update();
}

platform::Image BVMacSegmentedControl::imageForSegment(int64_t segment) const
{
    return valid(segment) ? segments_[size_t(segment)].image : platform::Image();
}

void BVMacSegmentedControl::setLabel(const QString& label, int64_t segment)
{
    if (valid(segment))
        segments_[size_t(segment)].label = label;
    update();
}

QString BVMacSegmentedControl::labelForSegment(int64_t segment) const
{
    return valid(segment) ? segments_[size_t(segment)].label : QString();
}

void BVMacSegmentedControl::setToolTip(const QString& text, int64_t segment)
{
    // No repaint here: the text is read only when a tooltip event arrives.
    if (valid(segment))
        segments_[size_t(segment)].toolTip = text;
}

void BVMacSegmentedControl::setWidth(double width, int64_t segment)
{
    if (valid(segment))
        segments_[size_t(segment)].width = width;
    update();
}

double BVMacSegmentedControl::widthForSegment(int64_t segment) const
{
    return valid(segment) ? segments_[size_t(segment)].width : 0;
}

void BVMacSegmentedControl::setEnabled(bool enabled, int64_t segment)
{
    if (!valid(segment) || segments_[size_t(segment)].enabled == enabled)
        return;
    segments_[size_t(segment)].enabled = enabled;
    update();
}

bool BVMacSegmentedControl::isEnabledForSegment(int64_t segment) const
{
    return valid(segment) && segments_[size_t(segment)].enabled;
}

QRectF BVMacSegmentedControl::rectForSegment(int64_t segment) const
{
    if (!valid(segment))
        return QRectF();
    // Half the outer margin lies left of the first segment. With widths 30 and 40, segment 0 spans
    // 3 to 33 and segment 1 starts at 3 + 30 + 4 = 37 and ends at 77.
    double x = kOuterMargin / 2;
    for (int64_t i = 0; i < segment; ++i)
        x += segments_[size_t(i)].width + kSegmentGap;
    return QRectF(x, 0, segments_[size_t(segment)].width, height());
}

void BVMacSegmentedControl::setShowsLabels(bool flag)
{
    showsLabels_ = flag;
    update();
}

void BVMacSegmentedControl::setImageSide(double side)
{
    imageSide_ = side;
    update();
}

int64_t BVMacSegmentedControl::segmentAt(const QPointF& point) const
{
    // With widths 30 and 40, x = 35 falls in the gap between 33 and 37 and the result is -1, which
    // the callers treat as no segment.
    for (int64_t i = 0; i < segmentCount(); ++i) {
        // The gap belongs to neither neighbour.
        if (rectForSegment(i).contains(point))
            return i;
    }
    return -1;
}

bool BVMacSegmentedControl::performClickOnSegment(int64_t segment)
{
    if (!isEnabledForSegment(segment) || !isEnabled())
        return false;
    // The action learns the clicked segment through selectedSegment(), so the index is set before
    // the call and reset after it. The control must outlive the action, because selected_ is
    // written once more when it returns.
    selected_ = segment;
    if (action_)
        action_(this);
    selected_ = -1;
    return true;
}

bool BVMacSegmentedControl::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int64_t segment = segmentAt(help->pos());
        // Over a gap or a segment without text, a tip still showing from a neighbour is hidden.
        // Passing the segment's rectangle lets Qt drop the tip once the pointer leaves it.
        if (valid(segment) && !segments_[size_t(segment)].toolTip.isEmpty())
            QToolTip::showText(help->globalPos(), segments_[size_t(segment)].toolTip, this,
                               rectForSegment(segment).toRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void BVMacSegmentedControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const int64_t segment = segmentAt(event->position());
    // A press on a gap or a disabled segment stores -1, so the release that follows does nothing.
    pressed_ = isEnabledForSegment(segment) ? segment : -1;
    update();
}

void BVMacSegmentedControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // The press is cleared before the action runs, so a repaint during the action no longer shades
    // the segment.
    const int64_t pressed = pressed_;
    pressed_ = -1;
    update();
    // Released outside the pressed segment: the click is taken back.
    if (pressed >= 0 && segmentAt(event->position()) == pressed)
        performClickOnSegment(pressed);
}

void BVMacSegmentedControl::paintEvent(QPaintEvent*)
{
    if (segments_.empty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF first = rectForSegment(0);
    const QRectF last = rectForSegment(segmentCount() - 1);
    // The half pixel at top and bottom keeps the one-pixel outline, which is centred on this edge,
    // within the widget's height.
    const QRectF face = QRectF(QPointF(first.left(), 0.5), QPointF(last.right(), height() - 0.5));
    QPainterPath outline;
    outline.addRoundedRect(face, 5, 5);
    QLinearGradient fill(face.topLeft(), face.bottomLeft());
    fill.setColorAt(0, QColor(253, 253, 253));
    fill.setColorAt(1, QColor(233, 235, 238));
    painter.fillPath(outline, fill);
    painter.save();
    const auto imageRect = [this](const QRectF& segment) {
        return QRectF(segment.center().x() - imageSide_ / 2, segment.center().y() - imageSide_ / 2,
                      imageSide_, imageSide_);
    };
    // The outline clips what may reach past it: a pressed segment's shade, labels, an image
    // that does not fit. The dividers and fitting images lie within its straight stretches,
    // where the clip would change no pixel, and rasterising it is a fifth of the face's cost.
    const QRectF inside = face.adjusted(5, 0.5, -5, -0.5);
    // A segment without an image draws its label, which can be wider than the segment, so it needs
    // the clip too. In a control 30 high, the inner area runs from 1 to 29: an image of side 24
    // spans 3 to 27 and fits, one of side 30 spans 0 to 30 and turns the clip on.
    bool clipped = pressed_ >= 0 || showsLabels_;
    for (int64_t i = 0; i < segmentCount() && !clipped; ++i)
        clipped = segments_[size_t(i)].image.isNull()
            || !inside.contains(imageRect(rectForSegment(i)));
    if (clipped)
        painter.setClipPath(outline);
    for (int64_t i = 0; i < segmentCount(); ++i) {
        const QRectF rect = rectForSegment(i);
        // The gap around a divider belongs to both halves of the face.
        const QRectF cell = rect.adjusted(i == 0 ? 0 : -kSegmentGap / 2, 0,
                                          i == segmentCount() - 1 ? 0 : kSegmentGap / 2, 0);
        if (i == pressed_)
            painter.fillRect(cell, QColor(0, 0, 0, 40));
        // Each segment but the first draws the divider on its left, so no divider is drawn twice.
        // The cell starts half a gap before the segment: at 35 for a segment that starts at 37.
        if (i > 0) {
            painter.setPen(QPen(QColor(190, 196, 203), 1));
            painter.drawLine(QPointF(cell.left(), 4), QPointF(cell.left(), height() - 4));
        }
        const Segment& segment = segments_[size_t(i)];
        const double opacity = segment.enabled && isEnabled() ? 1.0 : 0.35;
        painter.setOpacity(opacity);
        if (showsLabels_ || segment.image.isNull()) {
            QFont font = painter.font();
            font.setPixelSize(11);
            painter.setFont(font);
            painter.setPen(QColor(40, 48, 56));
            painter.drawText(rect, Qt::AlignCenter, segment.label);
        } else {
            segment.image.drawScaled(painter, imageRect(rect));
        }
        // Back to full strength, or the next segment's shade and divider would be dimmed along
        // with a disabled neighbour.
        painter.setOpacity(1);
    }
    // Drops the clip before the outline is stroked; otherwise the outer half of the line would be
    // cut off.
    painter.restore();
    painter.setPen(QPen(QColor(166, 173, 181), 1));
    painter.drawPath(outline);
}
