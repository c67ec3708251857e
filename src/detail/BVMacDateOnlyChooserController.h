// BVMacDateOnlyChooserController: shows a month calendar in a transient popover under any
// rectangle of any view, and tells its delegate of the chosen day and of the closing.
#pragma once

#include "detail/BVMacChooserPopoverController.h"
#include "toolkit/BVMacDateChooserDelegate.h"
#include "toolkit/BVMacWeakDelegate.h"
#include "values/EXDateOnly.h"

class BVMacDateOnlyChooserController;

// The delegate reads the chosen day from the controller's dateOnlyValue().
class BVMacDateOnlyChooserControllerDelegate {
public:
    virtual ~BVMacDateOnlyChooserControllerDelegate() = default;
    virtual void
    dateOnlyChooserControllerDidChooseDateOnly(BVMacDateOnlyChooserController* controller)
        = 0;
    // After every closing: after a pick, a click outside, hidePopover(), or a show that had no
    // view in a window to show under.
    virtual void dateOnlyChooserControllerDidClose(BVMacDateOnlyChooserController* controller) = 0;
};

class BVMacDateOnlyChooserController : public BVMacChooserPopoverController,
                                       public BVMacDateOnlyChooserDelegate {
    Q_OBJECT

public:
    // No popover, no value, no delegate.
    BVMacDateOnlyChooserController() = default;

    // None: the calendar shows the current month.
    std::optional<EXDateOnly> dateOnlyValue() const { return dateOnlyValue_; }
    void setDateOnlyValue(const std::optional<EXDateOnly>& value) { dateOnlyValue_ = value; }
    // Weak.
    BVMacDateOnlyChooserControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(BVMacDateOnlyChooserControllerDelegate* delegate) { delegate_ = delegate; }

    // A new calendar showing the value under `rect` of `view`, unless one is open. Without a
    // view in a window, nothing shows and the delegate hears of the closing at once.
    void showDateOnlyChooserPopoverRelativeToRect(const QRectF& rect, platform::View* view);
    void hideDateOnlyChooserPopover() { hidePopover(); }

    // A pick: the value becomes the day, the delegate hears of it, then the popover closes.
    void didChooseDateOnly(BVMacDateOnlyChooser* chooser,
                           const std::optional<EXDateOnly>& dateOnlyValue) override;

protected:
    void popoverDidClose() override;

private:
    BVMacWeakDelegate<BVMacDateOnlyChooserControllerDelegate> delegate_;
    std::optional<EXDateOnly> dateOnlyValue_;
};
