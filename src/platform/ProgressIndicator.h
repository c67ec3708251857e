// A bar-style progress indicator: a value between a minimum and a maximum, or, indeterminate, a
// stripe that runs along the bar while the animation is on. Stands in for the Mac platform's
// progress indicator in bar style; it draws itself.
#pragma once

#include "platform/View.h"

#include <QTimer>

namespace platform {

class ProgressIndicator : public View {
    Q_OBJECT

public:
    // Determinate, range 0 to 100, value 0, stopped, shown while stopped.
    explicit ProgressIndicator(const QRectF& frame = QRectF());

    bool isIndeterminate() const { return indeterminate_; }
    void setIndeterminate(bool flag);
    double minValue() const { return minValue_; }
    void setMinValue(double value);
    double maxValue() const { return maxValue_; }
    void setMaxValue(double value);
    // Kept inside the range when drawn; stored as given.
    double doubleValue() const { return value_; }
    void setDoubleValue(double value);
    // A stopped indeterminate bar shows its stripe still; a determinate one ignores it.
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return timer_.isActive(); }
    // Whether the bar is drawn while stopped (true by default).
    bool isDisplayedWhenStopped() const { return displayedWhenStopped_; }
    void setDisplayedWhenStopped(bool flag);
    // The part of the bar filled now, 0 to 1 (determinate only).
    double fraction() const;

    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

private:
    bool indeterminate_ = false;
    double minValue_ = 0;
    double maxValue_ = 100;
    double value_ = 0;
    bool displayedWhenStopped_ = true;
    // Where the running stripe stands, 0 to 1 along the bar.
    double phase_ = 0;
    QTimer timer_;
};

} // namespace platform
