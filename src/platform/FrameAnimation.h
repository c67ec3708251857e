// A frame animation on a timer: steps through a number of discrete frames over a duration,
// repeating a number of times or forever. Stands in for the layer key-frame animation of the
// Mac platform; the owner shows the frame it is told.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>

namespace platform {

class FrameAnimation : public QObject {
    Q_OBJECT

public:
    explicit FrameAnimation(QObject* parent = nullptr);

    // Starts at frame 0 with `frameCount` frames shown evenly over `duration` seconds per pass;
    // `repeatCount` passes, 0 meaning forever. No frames: nothing starts. A duration of 0 or less
    // plays 30 frames a second.
    void start(int64_t frameCount, double duration, int64_t repeatCount);
    // Stops without reporting finished().
    void stop();
    bool isRunning() const { return timer_.isActive(); }
    int64_t currentFrame() const { return frame_; }
    // Milliseconds between two frames of the running animation.
    int interval() const { return timer_.interval(); }

signals:
    void frameChanged(qint64 frame);
    // The last pass ended (never for an animation that repeats forever).
    void finished();

private:
    void advance();

    QTimer timer_;
    int64_t frameCount_ = 0;
    int64_t repeatCount_ = 0;
    int64_t frame_ = 0;
    int64_t pass_ = 0;
};

} // namespace platform
