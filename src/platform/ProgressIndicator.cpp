/*
 * Draws a horizontal bar filled either by a value's share of its range or by a moving stripe. The
 * setters store state and ask for a repaint only on a change, while the timer advances the
 * stripe's phase and repaints on each tick; drawRect() turns that state into pixels.
 */
#include "platform/ProgressIndicator.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace platform {

namespace {
// About 30 frames a second; the stripe crosses the bar in 1.5 s.
constexpr int kFrameMs = 33;
// 33 / 1500 = 0.022 of a pass per tick, so a pass takes about 45 ticks.
constexpr double kPhaseStep = kFrameMs / 1500.0;
constexpr double kStripeWidth = 0.3;
} // namespace

ProgressIndicator::ProgressIndicator(const QRectF& frame) : View(frame)
{
    timer_.setInterval(kFrameMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        phase_ += kPhaseStep;
        // Subtracting 1 keeps the overshoot, so the speed stays even: 0.99 + 0.022 wraps to 0.012.
        if (phase_ >= 1)
            phase_ -= 1;
        setNeedsDisplay();
    });
}

void ProgressIndicator::setIndeterminate(bool flag)
{
    if (indeterminate_ == flag)
        return;
    indeterminate_ = flag;
    setNeedsDisplay();
}

void ProgressIndicator::setMinValue(double value)
{
    if (minValue_ == value)
        return;
    minValue_ = value;
    setNeedsDisplay();
}

void ProgressIndicator::setMaxValue(double value)
{
    if (maxValue_ == value)
        return;
    maxValue_ = value;
    setNeedsDisplay();
}

void ProgressIndicator::setDoubleValue(double value)
{
    if (value_ == value)
        return;
    value_ = value;
    setNeedsDisplay();
}

void ProgressIndicator::startAnimation()
{
    if (!timer_.isActive())
        timer_.start();
    setNeedsDisplay();
}

void ProgressIndicator::stopAnimation()
{
    // The phase is left alone, so a later start resumes the stripe where it stood.
    timer_.stop();
    setNeedsDisplay();
}

void ProgressIndicator::setDisplayedWhenStopped(bool flag)
{
    if (displayedWhenStopped_ == flag)
        return;
    displayedWhenStopped_ = flag;
    setNeedsDisplay();
}

double ProgressIndicator::fraction() const
{
    // An empty or reversed range counts as no progress, which also keeps the division below from a
    // zero divisor.
    if (maxValue_ <= minValue_)
        return 0;
    return std::clamp((value_ - minValue_) / (maxValue_ - minValue_), 0.0, 1.0);
}

void ProgressIndicator::drawRect(QPainter& painter, const QRectF&)
{
    if (!displayedWhenStopped_ && !isAnimating())
        return;
    const QRectF b = bounds();
    const double height = std::min(b.height(), 8.0);
    // The half-pixel inset centres the one-pixel outline on pixel rows. With bounds 20 high the
    // track runs from 6.5 to 13.5.
    const QRectF track(b.left() + 0.5, b.center().y() - height / 2 + 0.5, b.width() - 1,
                       height - 1);
    const double radius = track.height() / 2;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(178, 178, 178));
    painter.setBrush(QColor(224, 224, 224));
    painter.drawRoundedRect(track, radius, radius);

    QRectF fill;
    if (indeterminate_) {
        const double width = track.width() * kStripeWidth;
        // The stripe starts wholly left of the track and ends wholly right of it. On a track 100
        // wide it is 30 wide, and its left edge goes from -30 to 100, standing at 35 for phase
        // 0.5.
        const double x = track.left() - width + (track.width() + width) * phase_;
        fill = QRectF(x, track.top(), width, track.height()).intersected(track);
    } else {
        fill = QRectF(track.left(), track.top(), track.width() * fraction(), track.height());
    }
    if (fill.width() <= 0)
        return;
    QPainterPath clip;
    clip.addRoundedRect(track, radius, radius);
    // The fill has square corners; the clip keeps it inside the track's rounded ends.
    painter.setClipPath(clip);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(58, 130, 247));
    painter.drawRect(fill);
}

} // namespace platform
