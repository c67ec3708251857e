// BVMacDetailSheet: the window-modal sheet over the main window in which a detail editor adds an
// object; it always shows the Cancel / OK bar, and Return presses OK when the focused control
// does not use Return itself.
#pragma once

#include "platform/Button.h"
#include "platform/Window.h"
#include "screens/BVMacDetailDelegate.h"

#include <QPointer>

class BVMacDetail;

class BVMacDetailSheet : public platform::Window, public BVMacDetailDelegate {
    Q_OBJECT

public:
    // A dialog window of that content size showing the detail (which it then owns), not yet
    // shown.
    BVMacDetailSheet(const QSizeF& contentSize, BVMacDetail* detail);
    ~BVMacDetailSheet() override;

    // Weak: the content view owns it.
    BVMacDetail* detail() const { return detail_; }
    // Makes the detail the content view, with insets of 25 points at its sides, and becomes
    // its delegate.
    void setDetail(BVMacDetail* detail);

    // Ends the sheet: it is hidden and the parent takes input again.
    void closeDetail(BVMacDetail* detail) override;
    bool wantsButtonBar() const override { return true; }
    bool makeFirstResponder(platform::View* view) override;
    // The detail's OK button unless another one was set.
    platform::Button* defaultButton() const override;

private:
    QPointer<BVMacDetail> detail_;
};
