// BVMacDateChooserController: shows a month calendar in a transient popover under any
// rectangle of any view, and tells its delegate of the chosen day and of the closing.
#pragma once

#include "detail/BVMacChooserPopoverController.h"
#include "toolkit/BVMacDateChooserDelegate.h"
#include "toolkit/BVMacWeakDelegate.h"
#include <QDateTime>

class BVMacDateChooserController;

// The delegate reads the chosen day from the controller's dateValue().
class BVMacDateChooserControllerDelegate {
public:
    virtual ~BVMacDateChooserControllerDelegate() = default;
    virtual void dateChooserControllerDidChooseDate(BVMacDateChooserController* controller) = 0;
    // After every closing: after a pick, a click outside, hidePopover(), or a show that had no
    // view in a window to show under.
    virtual void dateChooserControllerDidClose(BVMacDateChooserController* controller) = 0;
};

class BVMacDateChooserController : public BVMacChooserPopoverController,
                                   public BVMacDateChooserDelegate {
    Q_OBJECT

public:
    // No popover, no value, no delegate.
    BVMacDateChooserController() = default;

    // Invalid: none (the calendar shows the current month).
    QDateTime dateValue() const { return dateValue_; }
    void setDateValue(const QDateTime& value) { dateValue_ = value; }
    // Weak.
    BVMacDateChooserControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(BVMacDateChooserControllerDelegate* delegate) { delegate_ = delegate; }

    // A new calendar showing the value under `rect` of `view`, unless one is open. Without a
    // view in a window, nothing shows and the delegate hears of the closing at once.
    void showDateChooserPopoverRelativeToRect(const QRectF& rect, platform::View* view);
    void hideDateChooserPopover() { hidePopover(); }

    // A pick: the value becomes the day, the delegate hears of it, then the popover closes.
    void didChooseDate(BVMacDateChooser* chooser, const QDateTime& dateValue) override;

protected:
    void popoverDidClose() override;

private:
    BVMacWeakDelegate<BVMacDateChooserControllerDelegate> delegate_;
    QDateTime dateValue_;
};
