/*
 * Runs a detail as a dialog. setDetail insets the detail's parts, becomes its delegate and
 * installs it as the content view in one step, and closeDetail ends the sheet. The QPointer turns
 * null when the detail is destroyed, so the destructor and defaultButton test it first.
 */
#include "screens/BVMacDetailSheet.h"

#include "platform/StandardColors.h"
#include "screens/BVMacDetail.h"

namespace {
constexpr double SideInset = 25;
}

BVMacDetailSheet::BVMacDetailSheet(const QSizeF& contentSize, BVMacDetail* detail)
    : platform::Window(contentSize, Qt::Dialog)
{
    setWindowTitle(QString());
    setBackgroundColor(platform::StandardColors::white(236.0 / 255.0));
    setDetail(detail);
}

BVMacDetailSheet::~BVMacDetailSheet()
{
    if (detail_ && detail_->delegate() == this)
        detail_->setDelegate(nullptr);
}

void BVMacDetailSheet::setDetail(BVMacDetail* detail)
{
    if (detail_ && detail_ != detail && detail_->delegate() == this)
        detail_->setDelegate(nullptr);
    detail_ = detail;
    // Null only unlinks the old detail; the content view stays as it is.
    if (!detail)
        return;
    // Replaces the 14 points the detail gave its title, lining it up with the form and the bar.
    detail->titleBar()->setLeft(SideInset);
    detail->form()->setLeft(SideInset);
    detail->form()->setRight(SideInset);
    detail->toolbar()->setLeft(SideInset);
    detail->toolbar()->setRight(SideInset);
    detail->setDelegate(this);
    setContentView(detail);
}

void BVMacDetailSheet::closeDetail(BVMacDetail*)
{
    endSheet();
}

bool BVMacDetailSheet::makeFirstResponder(platform::View* view)
{
    return platform::Window::makeFirstResponder(view);
}

platform::Button* BVMacDetailSheet::defaultButton() const
{
    if (platform::Button* button = platform::Window::defaultButton())
        return button;
    return detail_ ? detail_->toolbar()->defaultToolbarButton() : nullptr;
}
