// The popover is a window of its own, deleted later: its field may still be inside the call
// that closes it.
#include "detail/BVMacIndicatorTimeView.h"

#include "detail/BVMacTimeField.h"
#include "platform/Window.h"
#include "toolkit/BVMacImage.h"
#include "toolkit/BVMacPopoverView.h"

namespace {

constexpr QSizeF kPopoverSize(114, 34);
// Across, 7 + 100 leaves 7 of the popover's 114; down, 6 + 23 leaves 5 of its 34.
constexpr QRectF kFieldFrame(7, 6, 100, 23);

} // namespace

BVMacIndicatorTimeView::BVMacIndicatorTimeView(const QRectF& frame)
    : platform::ImageView(frame)
    , indicatorImage_(BVMacImage::imageNamed(QStringLiteral("icon-reminder")))
    , highlightedIndicatorImage_(BVMacImage::imageNamed(QStringLiteral("icon-reminder-hover")))
{
    setCursor(Qt::PointingHandCursor);
}

BVMacIndicatorTimeView::~BVMacIndicatorTimeView()
{
    if (popover_) {
        // Disconnected first, so a didClose sent during the deletion cannot call into this
        // half-destroyed view.
        popover_->disconnect(this);
        delete popover_.data();
    }
}

void BVMacIndicatorTimeView::setTimeValue(const QDateTime& value)
{
    // Any invalid value is stored as a null QDateTime, which stands for no time set.
    timeValue_ = value.isValid() ? value : QDateTime();
    updateActiveIndicatorImage();
}

void BVMacIndicatorTimeView::setIndicatorImage(std::shared_ptr<BVImage> image)
{
    // Only stored; it is drawn at the next updateActiveIndicatorImage, for example on a new time
    // or a hover change.
    indicatorImage_ = std::move(image);
}

void BVMacIndicatorTimeView::setHighlightedIndicatorImage(std::shared_ptr<BVImage> image)
{
    highlightedIndicatorImage_ = std::move(image);
}

void BVMacIndicatorTimeView::updateActiveIndicatorImage()
{
    std::shared_ptr<BVImage> shown;
    // Hovering shows an image even with no time set; otherwise only a valid time does.
    if (mouseOver_)
        shown = highlightedIndicatorImage_ ? highlightedIndicatorImage_ : indicatorImage_;
    else if (timeValue_.isValid())
        shown = indicatorImage_;
    setImage(BVMacImageOf(shown));
    setNeedsDisplay();
}

void BVMacIndicatorTimeView::showTimeFieldOverlay()
{
    // A click while the popover is open keeps it, along with whatever has been typed in its field.
    if (popover_)
        return;
    auto* popover = new platform::PopoverWindow(kPopoverSize);
    auto* content = new BVMacPopoverView(QRectF(QPointF(0, 0), kPopoverSize));
    auto* field = new BVMacTimeField(kFieldFrame);
    field->setObjectName(QStringLiteral("reminder time"));
    field->setTarget(this);
    field->setAction(platform::action(&BVMacIndicatorTimeView::timeFieldActionTriggered));
    field->setDelegate(this);
    field->setDatePart(datePart_);
    // The field works on its own copy: timeValue_ changes only when the field sends its action, so
    // closing the popover any other way keeps the old time.
    field->setTimeValue(timeValue_);
    content->addSubview(field);
    popover->setContentView(content);
    popover_ = popover;
    field_ = field;
    connect(popover, &platform::PopoverWindow::didClose, this,
            &BVMacIndicatorTimeView::popoverDidClose);
    // Rectangle and anchor must be chosen together: frame() is in the superview's coordinates,
    // bounds() in this view's own.
    platform::View* anchor = superview() ? superview() : this;
    popover->showRelativeToRect(superview() ? frame() : bounds(), anchor,
                                platform::PopoverWindow::Edge::Bottom);
    popover->makeFirstResponder(field);
}

void BVMacIndicatorTimeView::hideTimeFieldOverlay()
{
    const QPointer<platform::PopoverWindow> popover = popover_;
    // The members are cleared and the signal disconnected before dismiss(), so closing cannot
    // re-enter here through popoverDidClose. A second call finds no popover and does nothing.
    popover_ = nullptr;
    field_ = nullptr;
    if (popover) {
        popover->disconnect(this);
        popover->dismiss();
    }
}

void BVMacIndicatorTimeView::popoverDidClose()
{
    hideTimeFieldOverlay();
}

void BVMacIndicatorTimeView::timeFieldActionTriggered(QObject* sender)
{
    auto* field = qobject_cast<BVMacTimeField*>(sender);
    if (!field)
        return;
    // The time is stored and the popover closed before the action goes out, so the target, which
    // gets this view as sender, already reads the new value.
    setTimeValue(field->timeValue());
    hideTimeFieldOverlay();
    platform::sendAction(action_, target_, this);
}

bool BVMacIndicatorTimeView::doCommandBySelector(platform::TextField*, const QString& command)
{
    // Only Escape is taken here, and it drops the edit; false leaves other commands to the field.
    if (command != QLatin1String("cancelOperation:"))
        return false;
    hideTimeFieldOverlay();
    return true;
}

void BVMacIndicatorTimeView::mouseDown(const platform::Event&)
{
    showTimeFieldOverlay();
}

void BVMacIndicatorTimeView::mouseEntered(const platform::Event&)
{
    mouseOver_ = true;
    updateActiveIndicatorImage();
}

void BVMacIndicatorTimeView::mouseExited(const platform::Event&)
{
    mouseOver_ = false;
    updateActiveIndicatorImage();
}
