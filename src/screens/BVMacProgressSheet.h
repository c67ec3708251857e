// BVMacProgressSheet: the window-modal sheet over the main window that hosts a progress view; it
// answers the view whether it is showing and closes it. Return presses the view's Cancel button.
#pragma once

#include "platform/Window.h"
#include "screens/BVMacProgressDelegate.h"

#include <QPointer>

class BVMacProgress;

class BVMacProgressSheet : public platform::Window, public BVMacProgressDelegate {
    Q_OBJECT

public:
    // A titled window of that content size on a light translucent grey, not yet shown, hosting
    // the view.
    BVMacProgressSheet(const QRectF& contentRect, BVMacProgress* progress);
    ~BVMacProgressSheet() override;

    // The view shown; null when none, or when another sheet took it since.
    BVMacProgress* progress() const;
    // Shows the view filling the sheet (the sheet owns it from then on). A view it showed
    // before goes, unless it is the same one.
    void setProgress(BVMacProgress* progress);

    void closeProgress(BVMacProgress* progress) override;
    bool isShowingProgress(const BVMacProgress* progress) const override;
    // The view's Cancel button unless another one was set.
    platform::Button* defaultButton() const override;

private:
    QPointer<BVMacProgress> progress_;
};
