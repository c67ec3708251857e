// BVWindowPlacement: where the main window and the quick-entry panel open. Stored frames keep the
// Mac meaning (origin at the bottom left of the primary screen, y upwards); the desktop measures
// from the top left, y downwards. A frame whose title bar lies on no screen is brought back.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>

namespace BVWindowPlacement {

// The strip at a frame's top by which a person drags the window.
constexpr int TitleBarHeight = 24;
// How much of that strip must lie on one screen for the window to count as reachable.
constexpr int MinimumGripWidth = 48;
constexpr int MinimumGripHeight = 8;

// Between a stored frame and the desktop's coordinates, given the primary screen's geometry.
QRect fromStored(const QRect& stored, const QRect& primaryGeometry);
QRect toStored(const QRect& frame, const QRect& primaryGeometry);

// True when enough of the frame's title bar lies on one of the screens' available areas.
bool titleBarIsReachable(const QRect& frame, const QList<QRect>& availableAreas);

// The frame to open with, in desktop coordinates. `frame` is the stored one converted, or an
// empty rectangle when nothing is stored (a zero width or height). Nothing stored: `defaultSize`
// centred in the primary screen's available area (origin minus half the size when there is no
// screen at all). A reachable frame stays as it is; any other is centred on the primary screen,
// shrunk to fit its available area.
QRect placedFrame(const QRect& frame, const QSize& defaultSize, const QList<QRect>& availableAreas,
                  qsizetype primary);

} // namespace BVWindowPlacement
