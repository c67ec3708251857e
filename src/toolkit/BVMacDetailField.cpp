/*
 * Keeps a row's label and control in step with its size: both view setters and a resize end in one
 * layout pass that divides the current bounds between the two. A replaced view leaves the view
 * tree and is deleted, except the control held through the model's shared pointer, which is only
 * taken out. Changing the gap alone moves nothing until the next such pass.
 */
#include "toolkit/BVMacDetailField.h"

#include "platform/PopUpButton.h"

#include <cmath>

BVMacDetailField::BVMacDetailField(const QRectF& frame)
    : platform::View(frame)
{
}

BVMacDetailField::BVMacDetailField(const QString& label, const QVariant& value)
    : label_(label)
    , value_(value)
    , reportedValue_(value)
{
}

BVMacDetailField::~BVMacDetailField()
{
    // The model's control must not be deleted with the row's subviews.
    if (customControl_ && valueView_ == dynamic_cast<platform::View*>(customControl_.get()))
        valueView_->removeFromSuperview();
}

void BVMacDetailField::setLabelView(platform::TextField* view)
{
    if (view == labelView_)
        return;
    if (labelView_) {
        labelView_->removeFromSuperview();
        delete labelView_;
    }
    labelView_ = view;
    if (view)
        addSubview(view, Ordering::Below, nullptr);
    layOut();
}

void BVMacDetailField::setValueView(platform::View* view)
{
    if (view == valueView_)
        return;
    if (valueView_) {
        valueView_->removeFromSuperview();
        // A control still held in customControl_ belongs to its shared owner, so deleting it here
        // would free it twice.
        if (!customControl_ || valueView_ != dynamic_cast<platform::View*>(customControl_.get()))
            delete valueView_;
    }
    valueView_ = view;
    if (view)
        addSubview(view);
    layOut();
}

void BVMacDetailField::setCustomControl(std::shared_ptr<QObject> control)
{
    auto* view = dynamic_cast<platform::View*>(control.get());
    // The old control goes while customControl_ still names it; after the assignment below,
    // setValueView() would no longer recognise it and would delete it. A null control, or one that
    // is not a view, leaves an ordinary value view in place.
    if (valueView_ && customControl_ && valueView_ == customControl_.get())
        setValueView(nullptr);
    customControl_ = std::move(control);
    if (view)
        setValueView(view);
}

bool BVMacDetailField::valueViewIsWideControl() const
{
    return valueView_ && !dynamic_cast<platform::PopUpButton*>(valueView_);
}

void BVMacDetailField::setFrameSize(const QSizeF& size)
{
    platform::View::setFrameSize(size);
    layOut();
}

void BVMacDetailField::layOut()
{
    const double width = bounds().width();
    const double height = bounds().height();
    // With width 302 and gap 10 the label gets 300 * 3 / 10 - 5 = 85, and the control starts at 95
    // with 207 left, or at 97 with 203 when inset.
    const double labelWidth = std::round((width - 2) * 3 / 10 - 0.5 * gap_);
    if (labelView_)
        labelView_->setFrame(QRectF(0, 2, labelWidth, height - 4));
    if (valueView_) {
        QRectF frame(labelWidth + gap_, 0, width - labelWidth - gap_, height);
        if (valueViewIsWideControl())
            frame.adjust(2, 0, -2, 0);
        valueView_->setFrame(frame);
    }
}
