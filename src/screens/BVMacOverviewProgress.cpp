// BVMacOverview: the progress sheet a controller asks for.
#include "screens/BVMacOverview.h"

#include "overview/BVProgressController.h"
#include "screens/BVMacDetailToolbar.h"
#include "screens/BVMacProgress.h"
#include "screens/BVMacProgressSheet.h"

namespace {
constexpr QRectF kProgressFrame(0, 0, 480, 194);
} // namespace

BVMacProgressSheet* BVMacOverview::progressSheet() const
{
    return progressSheet_;
}

void BVMacOverview::showProgressWithController(
    const std::shared_ptr<BVProgressController>& controller)
{
    if (!controller)
        return;
    auto* view = dynamic_cast<BVMacProgress*>(controller->progress());
    // Tests the controller's own pointer, not the cast result: a progress view of another class
    // leaves the cast null but must not be replaced by a new one.
    if (!controller->progress()) {
        view = new BVMacProgress(kProgressFrame);
        view->setOwner(controller);
        controller->setProgress(view);
    }
    // A progress view of another kind is not ours to show.
    if (!view)
        return;
    // The QPointer turns null when the sheet is destroyed, so a later call builds a new one; a
    // sheet still alive is resized to fit this controller's view.
    if (progressSheet_) {
        progressSheet_->setContentSize(view->frame().size());
        progressSheet_->setProgress(view);
    } else {
        progressSheet_ = new BVMacProgressSheet(view->frame(), view);
    }
    view->setDelegate(progressSheet_);
    controller->progressDidLoad();
    // Passes null when the overview's controller has already gone, as this view holds it only
    // weakly.
    view->setOverviewController(lockedController());
    controller->progressWillAppear();

    progressSheet_->beginSheetModalForWindow(window());
    view->setController(controller);
    if (platform::Button* button = view->toolbar()->defaultToolbarButton())
        progressSheet_->setDefaultButton(button);
    controller->progressDidAppear();
}
