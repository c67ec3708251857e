// BVMacAnimatedImageView: an image view with a still image, a pressed image and a frame
// animation; a click inside sends its action. Drawn at half opacity while disabled.
#pragma once

#include "platform/FrameAnimation.h"
#include "platform/Image.h"
#include "platform/TargetAction.h"
#include "platform/View.h"

#include <QList>

#include <cstdint>

class BVMacAnimatedImageView : public platform::View {
    Q_OBJECT

public:
    // Resizes with its superview in width and height.
    explicit BVMacAnimatedImageView(const QRectF& frame = QRectF());

    const platform::Image& image() const { return image_; }
    void setImage(const platform::Image& image);
    const platform::Image& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(const platform::Image& image);
    const QList<platform::Image>& animationImages() const { return animationImages_; }
    // Stores the frames and sets the duration to 30 frames a second (0 without frames),
    // overwriting a duration set before.
    void setAnimationImages(const QList<platform::Image>& images);
    double animationDuration() const { return animationDuration_; }
    // Seconds per pass; a running animation keeps its pace until started again.
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
    int64_t animationRepeatCount() const { return animationRepeatCount_; }
    // Passes to play; 0 plays forever.
    void setAnimationRepeatCount(int64_t count) { animationRepeatCount_ = count; }

    // Plays the frames from the first; without frames nothing happens.
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    QObject* target() const { return target_; }
    void setTarget(QObject* target) { target_ = target; }
    void setAction(platform::Action action) { action_ = std::move(action); }
    // Sends `action` to `target` from this view; false when either is missing or gone.
    bool sendAction(const platform::Action& action, QObject* target);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isHighlighted() const { return highlighted_; }
    // The opacity the view is drawn at: 1 while enabled, 0.5 while disabled.
    double contentsOpacity() const { return enabled_ ? 1.0 : 0.5; }
    // The image shown now: pressed image, current frame, still image, or null.
    platform::Image contents() const { return contents_; }

    void mouseDown(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

private:
    void updateLayerContents();

    platform::Image image_;
    platform::Image highlightedImage_;
    QList<platform::Image> animationImages_;
    double animationDuration_ = 0;
    int64_t animationRepeatCount_ = 0;
    bool animating_ = false;
    QPointer<QObject> target_;
    platform::Action action_;
    bool enabled_ = true;
    bool highlighted_ = false;
    platform::Image contents_;
    platform::FrameAnimation animation_;
};
