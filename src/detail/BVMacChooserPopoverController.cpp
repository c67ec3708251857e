// The popover window is deleted later, never at once: a click in the calendar it holds may be
// what closes it.
#include "detail/BVMacChooserPopoverController.h"

#include "platform/Window.h"

BVMacChooserPopoverController::~BVMacChooserPopoverController()
{
    // Not hidePopover(): that can lead to popoverDidClose(), which is pure virtual here, with the
    // subclass already destroyed.
    dropPopover();
}

void BVMacChooserPopoverController::showPopover(platform::View* content, const QRectF& rect,
                                                platform::View* view)
{
    if (popover_) {
        // `content` was taken over, so it is freed even when it is not shown.
        delete content;
        return;
    }
    if (!view || !view->window()) {
        delete content;
        popoverDidClose();
        return;
    }
    auto* popover = new platform::PopoverWindow(QSizeF(180, 180));
    popover->setContentView(content);
    popover_ = popover;
    connect(popover, &platform::PopoverWindow::didClose, this, [this, popover] {
        if (popover_ != popover)
            return;
        // Dropped first, so popoverDidClose() can show a new popover.
        dropPopover();
        popoverDidClose();
    });
    popover->showRelativeToRect(rect, view, platform::PopoverWindow::Edge::Bottom);
}

void BVMacChooserPopoverController::hidePopover()
{
    // close() may already drop the popover through didClose; the call below then finds null and
    // does nothing.
    if (popover_ && popover_->isShown())
        popover_->close();
    dropPopover();
}

void BVMacChooserPopoverController::dropPopover()
{
    if (popover_) {
        // Disconnected before hiding, so hiding can't come back as a didClose.
        popover_->disconnect(this);
        popover_->hide();
        popover_->deleteLater();
    }
    popover_ = nullptr;
}
