// The popover is deleted later: OK and Cancel close it from inside its own buttons.
#include "detail/BVMacCustomRepeatController.h"

#include "toolkit/BVMacPopoverView.h"

namespace {

constexpr QSizeF kEditorSize(240, 240);

} // namespace

BVMacCustomRepeatController::BVMacCustomRepeatController() = default;

BVMacCustomRepeatController::~BVMacCustomRepeatController()
{
    // Disconnecting first keeps a didClose sent during deletion from calling popoverDidClose on
    // this half-destroyed object. The QPointer reads null if the popover is already gone, so it is
    // not deleted twice.
    if (popover_) {
        popover_->disconnect(this);
        delete popover_.data();
    }
}

void BVMacCustomRepeatController::installAsFactory()
{
    BVCustomRepeatPopover::setFactory(
        [] { return std::make_unique<BVMacCustomRepeatController>(); });
}

void BVMacCustomRepeatController::showCustomRepeatPopoverRelativeToRect(QRectF rect,
                                                                        QObject* view,
                                                                        const QDateTime& date)
{
    // A second call while the editor is open changes neither its values nor its place.
    if (popover_)
        return;
    auto* editor = new BVMacCustomRepeatView(QRectF(QPointF(0, 0), kEditorSize));
    editor->setDelegate(this);
    // The setters only store, so they have to come before reloadValues, which fills the controls
    // and seeds the per-frequency defaults.
    editor->setDefaultDate(date);
    editor->setRepeatFrequency(repeatFrequency_);
    editor->setRepeatInterval(repeatInterval_);
    editor->setRepeatOccurrences(repeatOccurrences_);
    editor->reloadValues();
    auto* content = new BVMacPopoverView(QRectF(QPointF(0, 0), kEditorSize));
    content->setPopoverBackgroundColor(editor->backgroundColor());
    content->addSubview(editor);

    auto* popover = new platform::PopoverWindow(kEditorSize);
    popover->setObjectName(QStringLiteral("custom repeat"));
    popover->setTransient(false);
    popover->setContentView(content);
    popover_ = popover;
    view_ = editor;
    connect(popover, &platform::PopoverWindow::didClose, this,
            &BVMacCustomRepeatController::popoverDidClose);
    popover->showRelativeToRect(rect, dynamic_cast<platform::View*>(view),
                                platform::PopoverWindow::Edge::Bottom);
    popover->makeFirstResponder(editor->repeatIntervalField());
}

void BVMacCustomRepeatController::hideCustomRepeatPopover()
{
    // The members are cleared before the popover is dismissed, so a nested call finds nothing to
    // close. Disconnecting keeps dismiss from coming back through popoverDidClose.
    const QPointer<platform::PopoverWindow> popover = popover_;
    popover_ = nullptr;
    view_ = nullptr;
    if (popover) {
        popover->disconnect(this);
        popover->dismiss();
    }
}

void BVMacCustomRepeatController::popoverDidClose()
{
    hideCustomRepeatPopover();
}

void BVMacCustomRepeatController::customRepeatViewDidChooseRepeat(BVMacCustomRepeatView* view)
{
    // The values are copied while the view is still open. The delegate is told last, when popover_
    // is already null, so it may show a new editor from its callback.
    repeatFrequency_ = view->repeatFrequency();
    repeatInterval_ = view->repeatInterval();
    repeatOccurrences_ = view->repeatOccurrences();
    hideCustomRepeatPopover();
    if (BVMacCustomRepeatControllerDelegate* owner = delegate())
        owner->customRepeatControllerDidChooseRepeat(*this);
}

void BVMacCustomRepeatController::customRepeatViewDidCancelRepeat(BVMacCustomRepeatView*)
{
    // The view's edits are not copied, so the next editor opens on the earlier rule.
    hideCustomRepeatPopover();
    if (BVMacCustomRepeatControllerDelegate* owner = delegate())
        owner->customRepeatControllerDidCancelRepeat(*this);
}
