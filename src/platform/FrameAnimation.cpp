/*
 * Steps a frame number from a timer and signals each change; the first frame goes out at once, and
 * a pass ends one interval after its last frame appears.
 */
#include "platform/FrameAnimation.h"

#include <algorithm>
#include <cmath>

namespace platform {

FrameAnimation::FrameAnimation(QObject* parent)
    : QObject(parent)
{
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FrameAnimation::advance);
}

void FrameAnimation::start(int64_t frameCount, double duration, int64_t repeatCount)
{
    stop();
    if (frameCount <= 0)
        return;
    frameCount_ = frameCount;
    repeatCount_ = std::max<int64_t>(repeatCount, 0);
    frame_ = 0;
    pass_ = 0;
    const double perFrame = duration > 0 ? duration / double(frameCount) : 1.0 / 30.0;
    // Rounded to whole milliseconds, at least 1: 24 frames over 1 second give 41.67, so 42.
    timer_.start(std::max(1, int(std::lround(perFrame * 1000.0))));
    emit frameChanged(0);
}

void FrameAnimation::stop()
{
    timer_.stop();
}

void FrameAnimation::advance()
{
    if (frame_ + 1 < frameCount_) {
        ++frame_;
        emit frameChanged(frame_);
        return;
    }
    ++pass_;
    if (repeatCount_ > 0 && pass_ >= repeatCount_) {
        // Stopped first, so a finished() handler may call start() again.
        timer_.stop();
        emit finished();
        return;
    }
    frame_ = 0;
    emit frameChanged(frame_);
}

} // namespace platform
