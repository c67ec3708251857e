/*
 * Shows the progress of a running operation and passes a press of Cancel back to its controller.
 * The constructor builds all subviews once; the setters then only write into them, and a changed
 * icon or controller asks for a new layout. Closing and the question whether the view is showing
 * go to the delegate, the window that hosts it. Both controller links are weak: one receives
 * Cancel, the other is the owner whose pointer back to this view is cleared on destruction.
 */
#include "screens/BVMacProgress.h"

#include "overview/BVOverviewController.h"
#include "overview/BVProgressController.h"
#include "platform/Font.h"
#include "platform/ProgressIndicator.h"
#include "platform/StandardColors.h"
#include "platform/TextField.h"
#include "screens/BVMacDetailToolbar.h"
#include "screens/BVMacProgressDelegate.h"
#include "toolkit/BVMacAnimatedImageView.h"
#include "toolkit/BVMacImage.h"
#include "values/EXLocalizable.h"

namespace {

constexpr double kInsetLeft = 24;
constexpr double kInsetRight = 24;
constexpr double kInsetTop = 20;
constexpr double kGap = 20;
constexpr double kIconSize = 64;
constexpr double kButtonBarHeight = 50;
// Ties the button to its handling: the item is created with this index, enabled through it and
// recognised by it when pressed.
constexpr int64_t kCancelIndex = 0;

platform::TextField* makeLabel(const QFont& font)
{
    auto* label = new platform::TextField();
    label->setBackgroundColor(platform::StandardColors::clear());
    label->setDrawsBackground(false);
    label->setBordered(false);
    label->setTextColor(platform::StandardColors::white(0.2));
    label->setEditable(false);
    label->setSelectable(false);
    label->setAlignment(platform::TextField::Alignment::Left);
    label->setLineBreakMode(platform::TextField::LineBreakMode::WordWrapping);
    label->setFont(font);
    return label;
}

platform::Image platformImage(const std::shared_ptr<BVImage>& image)
{
    // A null image, or one that is not a BVMacImage, gives an empty platform image, which
    // applyLayout treats as no icon.
    const auto mac = std::dynamic_pointer_cast<BVMacImage>(image);
    return mac ? mac->macImage() : platform::Image();
}

} // namespace

BVMacProgress::BVMacProgress(const QRectF& frame)
    : BVMacContainerView(frame), iconView_(new BVMacAnimatedImageView()),
      messageLabel_(makeLabel(platform::Font::boldSystemFont(13))),
      descriptionLabel_(makeLabel(platform::Font::systemFont(11))),
      progressIndicator_(new platform::ProgressIndicator()), toolbar_(new BVMacDetailToolbar())
{
    setLeft(kInsetLeft);
    setRight(kInsetRight);
    setTop(kInsetTop);
    setBottom(20);
    setGap(kGap);
    // The views place themselves in applyLayout, never by their superview's resizing.
    iconView_->setAutoresizingMask(0);
    progressIndicator_->setIndeterminate(true);
    progressIndicator_->setDisplayedWhenStopped(true);
    progressIndicator_->setMinValue(0);
    progressIndicator_->setMaxValue(1);
    progressIndicator_->setDoubleValue(0);
    toolbar_->setDelegate(this);
    toolbar_->setLeft(kInsetLeft);
    toolbar_->setRight(kInsetRight);
    toolbar_->setAlignment(BVMacContextToolbar::RightAligned);
    for (platform::View* view :
         {static_cast<platform::View*>(iconView_), static_cast<platform::View*>(messageLabel_),
          static_cast<platform::View*>(descriptionLabel_),
          static_cast<platform::View*>(progressIndicator_), static_cast<platform::View*>(toolbar_)})
        addSubview(view);
    // Frames are set once here so that the subviews have a place before any later layout request.
    applyLayout();

    // Made once and kept, so that setController can take it off the bar and put the same
    // configured item back. The bar stays empty until a controller is set.
    cancelToolbarItem_
        = std::make_shared<BVMacContextToolbarItem>(kCancelIndex, QStringLiteral("Cancel"));
    cancelToolbarItem_->setTitle(EXLocalizable::localize(QStringLiteral("Cancel")));
    cancelToolbarItem_->setWidth(80);
    cancelToolbarItem_->setDefaultButton(true);
}

BVMacProgress::~BVMacProgress()
{
    // The toolbar still exists after this body has run, so it must not keep a pointer to a view
    // that is going away.
    toolbar_->setDelegate(nullptr);
    // The owner may have been given another view meanwhile; the comparison keeps that newer
    // pointer from being wiped.
    if (const auto owner = owner_.lock(); owner && owner->progress() == this)
        owner->setProgress(nullptr);
}

void BVMacProgress::close()
{
    // The bar stops first, and the delegate call comes last: nothing of this view is touched after
    // it. Without a delegate, closing only stops the animation.
    stopAnimation();
    if (delegate_)
        delegate_->closeProgress(this);
}

bool BVMacProgress::isShowing() const
{
    return delegate_ && delegate_->isShowingProgress(this);
}

BVOverviewController* BVMacProgress::overviewController() const
{
    // The pointer is borrowed: the temporary lock ends with this statement, so the controller
    // lives on only through its other owners. Null once it is gone.
    return overviewController_.lock().get();
}

void BVMacProgress::setActivityAnimationImages(const BVImageMap& images)
{
    // Frames follow the iteration order of the map. An image that cannot be converted stays in as
    // an empty frame, so the number of frames does not change.
    QList<platform::Image> frames;
    for (const auto& image : images)
        frames << platformImage(image);
    iconView_->setAnimationImages(frames);
    iconView_->setAnimationDuration(0.5);
    iconView_->setAnimationRepeatCount(0);
}

void BVMacProgress::setCancelButtonEnabled(bool enabled)
{
    toolbar_->setItemEnabled(enabled, kCancelIndex);
}

void BVMacProgress::setDescription(const QString& description)
{
    descriptionLabel_->setStringValue(description);
    emit textChanged();
}

void BVMacProgress::setIcon(const std::shared_ptr<BVImage>& icon)
{
    iconView_->setImage(platformImage(icon));
    // The text column starts further left without an icon, so the labels have to be placed again.
    setNeedsApplyLayout();
}

void BVMacProgress::setIndeterminate(bool indeterminate)
{
    // The range is set again with each change of mode, so setValue keeps working on the same 0 to
    // 1 scale; the current value is not touched.
    progressIndicator_->setIndeterminate(indeterminate);
    progressIndicator_->setMinValue(0);
    progressIndicator_->setMaxValue(1);
}

void BVMacProgress::setMessage(const QString& message)
{
    messageLabel_->setStringValue(message);
    // Sent on every call, even when the text is the same as before.
    emit textChanged();
}

void BVMacProgress::setValue(double value)
{
    progressIndicator_->setDoubleValue(value);
}

void BVMacProgress::startActivityAnimation()
{
    iconView_->startAnimating();
}

void BVMacProgress::stopActivityAnimation()
{
    iconView_->stopAnimating();
}

void BVMacProgress::startAnimation()
{
    progressIndicator_->startAnimation();
}

void BVMacProgress::stopAnimation()
{
    progressIndicator_->stopAnimation();
}

void BVMacProgress::setController(const std::shared_ptr<BVProgressController>& controller)
{
    controller_ = controller;
    // Emptying the bar first keeps a second call from adding Cancel twice, and leaves it empty for
    // a null controller.
    toolbar_->removeAllItems();
    if (!controller)
        return;
    toolbar_->addItem(cancelToolbarItem_);
    toolbar_->setHeight(kButtonBarHeight);
    setNeedsApplyLayout();
}

void BVMacProgress::didSelectItemWithIndex(BVMacContextToolbar*, int64_t index)
{
    if (index != kCancelIndex)
        return;
    // Cancel only informs the controller; the view does not close itself here. If the controller
    // no longer exists, the press does nothing.
    if (const auto controller = controller_.lock())
        controller->didInvokeCancelAction();
}

// Places everything from fixed insets and the current size. At width 400 with an icon, the text
// starts at 24 + 64 + 20 = 108 and is 400 - 108 - 24 = 268 wide; without one it starts at 24 and
// is 352 wide.
void BVMacProgress::applyLayout()
{
    const double width = frame().width();
    const double height = frame().height();
    double x = kInsetLeft;
    const bool hasIcon = !iconView_->image().isNull();
    iconView_->setHidden(!hasIcon);
    if (hasIcon) {
        iconView_->setFrame(QRectF(kInsetLeft, kInsetTop, kIconSize, kIconSize));
        x = kInsetLeft + kIconSize + kGap;
    }
    const double textWidth = width - x - kInsetRight;
    messageLabel_->setFrame(QRectF(x, kInsetTop, textWidth, 20));
    descriptionLabel_->setFrame(QRectF(x, kInsetTop + 36, textWidth, 28));
    // Keeps its place below the icon's area even when there is no icon. It spans 104 to 124 from
    // the top, so the button bar stays clear of it only from a height of 174.
    progressIndicator_->setFrame(
        QRectF(kInsetLeft, kInsetTop + kIconSize + kGap, width - kInsetLeft - kInsetRight, 20));
    toolbar_->setFrame(QRectF(0, height - kButtonBarHeight, width, kButtonBarHeight));
}
