// Small views for layout tests: a layoutable box of a chosen preferred size and flexibility that
// counts its layouts, and a view that paints itself in one colour.
#pragma once

#include "platform/Event.h"
#include "toolkit/BVMacLayoutableView.h"

#include <QImage>
#include <QPainter>

class Box : public BVMacLayoutableView {
public:
    Box(const QSizeF& preferred, int32_t flexible)
        : preferred_(preferred)
        , flexible_(flexible)
    {
    }
    QSizeF preferredSize() const override { return preferred_; }
    int32_t flexible() const override { return flexible_; }
    void applyLayout() override { ++layouts; }

    int layouts = 0;

private:
    QSizeF preferred_;
    int32_t flexible_;
};

inline platform::Event mouseUpAt(const QPointF& locationInWindow, int64_t clickCount)
{
    platform::Event event(platform::Event::Type::LeftMouseUp, locationInWindow, 0);
    event.setClickCount(clickCount);
    return event;
}

// True when some pixel of the area is clearly darker than its surroundings (text ink).
inline bool hasInk(const QImage& image, const QRect& area, int threshold = 110)
{
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (qGray(image.pixel(x, y)) < threshold)
                return true;
    return false;
}
