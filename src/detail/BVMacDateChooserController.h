// BVMacDateChooserController: shows a month calendar in a transient popover under any
// rectangle of any view, and tells its delegate of the chosen day and of the closing.
#pragma once

#include "detail/BVMacChooserPopoverController.h"
#include "overview/BVDateChooserPopover.h"
#include "toolkit/BVMacDateChooserDelegate.h"
#include "toolkit/BVMacWeakDelegate.h"
#include <QDateTime>

// The delegate reads the chosen day from the controller's dateValue().
class BVMacDateChooserController : public BVMacChooserPopoverController,
                                   public BVMacDateChooserDelegate,
                                   public BVDateChooserPopover {
    Q_OBJECT

public:
    // No popover, no value, no delegate.
    BVMacDateChooserController() = default;

    // Makes this the chooser the tools open next to their rows.
    static void installAsFactory();

    // Invalid: none (the calendar shows the current month).
    QDateTime dateValue() const override { return dateValue_; }
    void setDateValue(const QDateTime& value) override { dateValue_ = value; }
    // Weak.
    BVMacDateChooserControllerDelegate* delegate() const override { return delegate_.get(); }
    void setDelegate(BVMacDateChooserControllerDelegate* delegate) override
    {
        delegate_ = delegate;
    }

    // A new calendar showing the value under `rect` of `view` (a platform view), unless one is
    // open. Without a view in a window, nothing shows and the delegate hears of the closing at
    // once.
    void showDateChooserPopoverRelativeToRect(const QRectF& rect, QObject* view) override;
    void hideDateChooserPopover() override { hidePopover(); }

    // A pick: the value becomes the day, the delegate hears of it, then the popover closes.
    void didChooseDate(BVMacDateChooser* chooser, const QDateTime& dateValue) override;

protected:
    void popoverDidClose() override;

private:
    BVMacWeakDelegate<BVMacDateChooserControllerDelegate> delegate_;
    QDateTime dateValue_;
};
