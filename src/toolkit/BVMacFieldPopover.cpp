// The popover window is deleted later, never at once: a click in the calendar it holds may be
// what closes it.
#include "toolkit/BVMacFieldPopover.h"

#include "platform/TextField.h"
#include "platform/Window.h"
#include "toolkit/BVMacCalendarPopovers.h"

namespace {
constexpr double kCalendarSize = 180;
}

BVMacFieldPopover::~BVMacFieldPopover()
{
    // Cleared before hide(), so that closing the popover does not call back into an owner that may
    // itself be going away.
    didClose_ = nullptr;
    hide();
}

void BVMacFieldPopover::open(
    platform::TextField* field,
    const std::function<platform::View*(BVMacCalendarPopovers&)>& makeContent)
{
    if (!popover_) {
        // makeContent runs only when a popover is about to be made, so reopening an existing one
        // builds no spare calendar.
        if (BVMacCalendarPopovers* popovers = BVMacCalendarPopovers::instance())
            show(makeContent(*popovers), field);
    }
    platform::Window* w = field->window();
    if (field->currentEditor() || !w)
        return;
    if (!field->isEditable())
        field->setEditable(true);
    w->makeFirstResponder(field);
}

void BVMacFieldPopover::show(platform::View* content, platform::TextField* field)
{
    // The content is handed over by the caller, so it is deleted here when no popover takes it.
    if (popover_) {
        delete content;
        return;
    }
    presenting_ = true;
    auto* popover = new platform::PopoverWindow(QSizeF(kCalendarSize, kCalendarSize));
    popover->setTransient(false);
    popover->setActivates(false);
    popover->setContentView(content);
    popover_ = popover;
    QObject::connect(popover, &platform::PopoverWindow::didClose, popover, [this, popover] {
        // A late signal from a popover already replaced must not drop its successor.
        if (popover_ != popover)
            return;
        // Dropped before the callback, so that exists() is already false there and the callback
        // may open a new popover.
        dropPopover();
        if (didClose_)
            didClose_();
    });
    if (platform::View* superview = field->superview())
        popover->showRelativeToRect(field->frame(), superview,
                                    platform::PopoverWindow::Edge::Bottom);
    else
        popover->showRelativeToRect(field->bounds(), field, platform::PopoverWindow::Edge::Bottom);
    presenting_ = false;
}

void BVMacFieldPopover::hide()
{
    if (!popover_)
        return;
    platform::PopoverWindow* popover = popover_;
    if (popover->isShown())
        popover->close(); // reports through didClose, which drops it
    // Still the same popover when it was not shown or its close was not reported; it is then
    // dropped without running didClose_. The local copy keeps a popover opened by the callback
    // from being dropped here.
    if (popover_ == popover)
        dropPopover();
}

void BVMacFieldPopover::dropPopover()
{
    if (popover_) {
        // Cuts the lambda that captures this object, which may be gone before the deferred
        // deletion happens.
        popover_->disconnect();
        popover_->deleteLater();
    }
    popover_ = nullptr;
}
