// BVMacIconDateOnlyField: an icon beside a text field holding a day without time.
#pragma once

#include "platform/TextField.h"
#include "toolkit/BVMacImageView.h"

class BVMacIconDateOnlyField : public platform::View {
    Q_OBJECT

public:
    // The icon view (no image) at the left, the date-only field beside it.
    explicit BVMacIconDateOnlyField(const QRectF& frame = QRectF());

    BVMacImageView* iconView() const { return iconView_; }
    // The inner field the day is typed into; owned by this view, never null.
    platform::TextField* dateOnlyField() const { return dateOnlyField_; }

    // The icon at its image's size, vertically centred; the field takes the rest of the width.
    void setFrameSize(const QSizeF& size) override;

private:
    void layOut();

    BVMacImageView* iconView_;
    platform::TextField* dateOnlyField_;
};
