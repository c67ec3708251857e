/*
 * Converts frames between the two coordinate systems and picks an opening frame that can be
 * reached.
 */
#include "app/BVWindowPlacement.h"

#include <cmath>

namespace {

QRect centred(QSize size, const QRect& area)
{
    // Bounding the size first keeps both differences from going negative. A 1000 by 700 window in
    // a 1920 by 1040 area at 0,0 lands at 460,170.
    size = size.boundedTo(area.size());
    const int x = area.x() + int(std::lround((area.width() - size.width()) * 0.5));
    const int y = area.y() + int(std::lround((area.height() - size.height()) * 0.5));
    return QRect(QPoint(x, y), size);
}

} // namespace

QRect BVWindowPlacement::fromStored(const QRect& stored, const QRect& primaryGeometry)
{
    // On a 1080-high screen at y 0, a stored y of 100 and height of 600 give a top of 380;
    // toStored() turns 380 back into 100.
    const int top = primaryGeometry.y() + primaryGeometry.height() - stored.y() - stored.height();
    return QRect(primaryGeometry.x() + stored.x(), top, stored.width(), stored.height());
}

QRect BVWindowPlacement::toStored(const QRect& frame, const QRect& primaryGeometry)
{
    // y mirrors about the primary screen's middle, the same way in both directions.
    const int bottom = primaryGeometry.y() + primaryGeometry.height() - frame.y() - frame.height();
    return QRect(frame.x() - primaryGeometry.x(), bottom, frame.width(), frame.height());
}

bool BVWindowPlacement::titleBarIsReachable(const QRect& frame, const QList<QRect>& availableAreas)
{
    const QRect titleBar(frame.topLeft(), QSize(frame.width(), TitleBarHeight));
    for (const QRect& area : availableAreas) {
        const QRect grip = titleBar.intersected(area);
        // A frame narrower than MinimumGripWidth needs only its own width on the screen, otherwise
        // it could never pass.
        if (grip.width() >= std::min(MinimumGripWidth, frame.width())
            && grip.height() >= MinimumGripHeight)
            return true;
    }
    return false;
}

QRect BVWindowPlacement::placedFrame(const QRect& frame, const QSize& defaultSize,
                                     const QList<QRect>& availableAreas, qsizetype primary)
{
    const bool stored = frame.width() > 0 && frame.height() > 0;
    if (availableAreas.isEmpty()) {
        if (stored)
            return frame;
        return QRect(QPoint(-defaultSize.width() / 2, -defaultSize.height() / 2), defaultSize);
    }
    // Clamping turns an index of -1 into the first screen.
    const QRect& area
        = availableAreas.at(std::clamp<qsizetype>(primary, 0, availableAreas.size() - 1));
    if (!stored)
        return centred(defaultSize, area);
    if (titleBarIsReachable(frame, availableAreas))
        return frame;
    return centred(frame.size(), area);
}
