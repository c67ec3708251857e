// The contents follow the same rule as a layer's: the pressed image while pressed, else the
// animation's frame (the first one while stopped), else the still image; stretched to the bounds.
#include "toolkit/BVMacAnimatedImageView.h"

// Paints a single picture, contents_, and most of the code here decides which one that is.
// updateLayerContents chooses it from the pressed state, the animation and the still image, while
// the frame callback puts each new frame in directly. Duration and repeat count reach the
// animation only through startAnimating. A press spans two events: mouseDown sets highlighted_,
// and mouseUp clears it after possibly sending the action.
BVMacAnimatedImageView::BVMacAnimatedImageView(const QRectF& frame)
    : View(frame)
{
    setAutoresizingMask(AutoresizeFlexibleWidth | AutoresizeFlexibleHeight);
    // The range check drops a frame number that no longer fits the list, such as frame 7 after ten
    // images were replaced by four. While the button is down, frames are skipped even if there is
    // no pressed image, so the picture holds still until release.
    connect(&animation_, &platform::FrameAnimation::frameChanged, this, [this](qint64 frame) {
        if (frame >= 0 && frame < animationImages_.size() && !highlighted_) {
            contents_ = animationImages_.at(frame);
            setNeedsDisplay();
        }
    });
    connect(&animation_, &platform::FrameAnimation::finished, this, [this] {
        animating_ = false;
    });
}

void BVMacAnimatedImageView::setImage(const platform::Image& image)
{
    image_ = image;
    updateLayerContents();
}

void BVMacAnimatedImageView::setHighlightedImage(const platform::Image& image)
{
    highlightedImage_ = image;
    updateLayerContents();
}

void BVMacAnimatedImageView::setAnimationImages(const QList<platform::Image>& images)
{
    animationImages_ = images;
    // 45 images give 1.5 seconds.
    animationDuration_ = images.size() / 30.0;
    updateLayerContents();
}

void BVMacAnimatedImageView::startAnimating()
{
    if (animationImages_.isEmpty())
        return;
    animation_.start(animationImages_.size(), animationDuration_, animationRepeatCount_);
    animating_ = true;
}

void BVMacAnimatedImageView::stopAnimating()
{
    animation_.stop();
    animating_ = false;
    updateLayerContents();
}

bool BVMacAnimatedImageView::sendAction(const platform::Action& action, QObject* target)
{
    return platform::sendAction(action, QPointer<QObject>(target), this);
}

void BVMacAnimatedImageView::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    setNeedsDisplay();
}

void BVMacAnimatedImageView::mouseDown(const platform::Event&)
{
    if (!enabled_)
        return;
    highlighted_ = true;
    updateLayerContents();
}

void BVMacAnimatedImageView::mouseUp(const platform::Event& event)
{
    // Releasing outside the bounds cancels the click. The highlight is cleared below in either
    // case, even if the view was disabled during the press.
    if (enabled_ && bounds().contains(convertPointFromView(event.locationInWindow(), nullptr)))
        sendAction(action_, target_);
    highlighted_ = false;
    updateLayerContents();
}

void BVMacAnimatedImageView::drawRect(QPainter& painter, const QRectF&)
{
    if (contents_.isNull())
        return;
    painter.save();
    // Multiplying keeps an opacity the painter already has: 0.5 on a disabled view gives 0.25.
    painter.setOpacity(painter.opacity() * contentsOpacity());
    contents_.drawScaled(painter, bounds());
    painter.restore();
}

void BVMacAnimatedImageView::updateLayerContents()
{
    if (highlighted_ && !highlightedImage_.isNull())
        contents_ = highlightedImage_;
    else if (!animationImages_.isEmpty())
        contents_ = animationImages_.at(animation_.isRunning() ? animation_.currentFrame() : 0);
    else
        contents_ = image_;
    setNeedsDisplay();
}
