// BVMacChooserPopoverController: what the two calendar controllers share: at most one transient
// popover (a click outside closes it) shown under a rectangle of any view.
#pragma once

#include "platform/PopoverWindow.h"

#include <QObject>
#include <QPointer>

class BVMacChooserPopoverController : public QObject {
    Q_OBJECT

public:
    // Closes a shown popover.
    ~BVMacChooserPopoverController() override;

    bool isPopoverShown() const { return popover_ && popover_->isShown(); }
    // The popover's window while it exists, else null.
    platform::PopoverWindow* popover() const { return popover_; }

protected:
    BVMacChooserPopoverController() = default;

    // Unless a popover exists, shows `content` (taken over) in a 180 × 180 transient popover
    // under `rect` of `view`. A null view, or one in no window, has nowhere to show it: nothing
    // shows and popoverDidClose() runs at once.
    void showPopover(platform::View* content, const QRectF& rect, platform::View* view);
    // Closes a shown popover (popoverDidClose() runs) and drops it.
    void hidePopover();
    // After the popover closed, whoever closed it; it is dropped by then.
    virtual void popoverDidClose() = 0;

private:
    void dropPopover();

    QPointer<platform::PopoverWindow> popover_;
};
