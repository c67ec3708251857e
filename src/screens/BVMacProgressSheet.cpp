/*
 * Hosts one progress view in a dialog window and takes it through replacement and closing. The
 * view is held by a weak pointer and counts as shown only while it is a subview of this content
 * view, a test that the other methods rely on through progress(). Closing wraps the end of the
 * sheet between two notifications to the view's controller.
 */
#include "screens/BVMacProgressSheet.h"

#include "overview/BVProgressController.h"
#include "platform/StandardColors.h"
#include "screens/BVMacDetailToolbar.h"
#include "screens/BVMacProgress.h"

BVMacProgressSheet::BVMacProgressSheet(const QRectF& contentRect, BVMacProgress* progress)
    : platform::Window(contentRect.size(), Qt::Dialog)
{
    setWindowTitle(QString());
    setObjectName(QStringLiteral("progress"));
    setBackgroundColor(platform::StandardColors::white(236.0 / 255.0, 0.9));
    setProgress(progress);
}

BVMacProgressSheet::~BVMacProgressSheet()
{
    // The view may already answer to another sheet, so the delegate is cleared only if it is still
    // this one.
    if (BVMacProgress* view = progress(); view && view->delegate() == this)
        view->setDelegate(nullptr);
}

BVMacProgress* BVMacProgressSheet::progress() const
{
    return progress_ && progress_->superview() == contentView() ? progress_.data() : nullptr;
}

void BVMacProgressSheet::setProgress(BVMacProgress* view)
{
    // A view that has moved to another window reads as null here, so it is not deleted by the
    // sheet it left.
    BVMacProgress* previous = progress();
    if (previous == view)
        return;
    if (previous) {
        if (previous->delegate() == this)
            previous->setDelegate(nullptr);
        // Its controller gets a new view when it shows again.
        delete previous;
    }
    progress_ = view;
    if (!view)
        return;
    contentView()->addSubview(view);
    view->setAutoresizingMask(platform::View::AutoresizeFlexibleWidth
                              | platform::View::AutoresizeFlexibleHeight);
    view->setFrame(contentView()->bounds());
}

void BVMacProgressSheet::closeProgress(BVMacProgress* view)
{
    // The shared pointer keeps the controller alive until the second notification, even if ending
    // the sheet releases it or the view.
    const auto controller = view ? view->controller() : nullptr;
    if (controller)
        controller->progressWillDisappear();
    endSheet();
    if (controller)
        controller->progressDidDisappear();
}

bool BVMacProgressSheet::isShowingProgress(const BVMacProgress* view) const
{
    return view && isVisible() && view == progress();
}

platform::Button* BVMacProgressSheet::defaultButton() const
{
    // A button set on the window itself wins over the one in the view's toolbar.
    if (platform::Button* button = platform::Window::defaultButton())
        return button;
    BVMacProgress* view = progress();
    return view ? view->toolbar()->defaultToolbarButton() : nullptr;
}
