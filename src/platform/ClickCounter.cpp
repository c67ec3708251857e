// One series of clicks for the whole process, as there is one mouse.
#include "platform/ClickCounter.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <cmath>

namespace platform {
namespace {

struct Series {
    Qt::MouseButton button = Qt::NoButton;
    QPointF position;
    uint64_t timestamp = 0;
    int64_t count = 0;
};

Series& series()
{
    // Created on first use and kept until the process ends, so every caller shares it.
    static Series value;
    return value;
}

} // namespace

int64_t ClickCounter::countPress(Qt::MouseButton button, const QPointF& globalPosition,
                                 uint64_t timestamp)
{
    Series& s = series();
    const QStyleHints* hints = QGuiApplication::styleHints();
    const uint64_t interval = uint64_t(hints->mouseDoubleClickInterval());
    const double distance = hints->mouseDoubleClickDistance();
    // The timestamp order is tested before the unsigned subtraction, which would wrap for an
    // earlier time. Each gap runs from the previous press, not the first: with an interval of 400,
    // presses at 1000, 1300 and 1650 count 1, 2, 3, and one at 2100 starts again at 1. Distance is
    // checked per axis.
    const bool continues = s.count > 0 && button == s.button && timestamp >= s.timestamp
        && timestamp - s.timestamp <= interval
        && std::abs(globalPosition.x() - s.position.x()) <= distance
        && std::abs(globalPosition.y() - s.position.y()) <= distance;
    s.count = continues ? s.count + 1 : 1;
    s.button = button;
    s.position = globalPosition;
    s.timestamp = timestamp;
    return s.count;
}

bool ClickCounter::isLastPress(Qt::MouseButton button, uint64_t timestamp)
{
    const Series& s = series();
    // The count test keeps an empty series from matching NoButton at time 0.
    return s.count > 0 && s.button == button && s.timestamp == timestamp;
}

int64_t ClickCounter::lastCount()
{
    // 0 before the first press and after reset.
    return series().count;
}

void ClickCounter::reset()
{
    series() = Series();
}

} // namespace platform
