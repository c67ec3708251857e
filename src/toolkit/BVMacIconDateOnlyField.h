// BVMacIconDateOnlyField: an icon beside a field holding a day without time; the icon shows only
// while the field has a day.
#pragma once

#include "platform/View.h"
#include "toolkit/BVMacDateOnlyField.h"
#include "toolkit/BVMacImageView.h"
#include "toolkit/BVMacLayoutable.h"

class BVMacIconDateOnlyField : public platform::View, public BVMacLayoutable {
    Q_OBJECT

public:
    // The icon view (no image; its owner sets one) at the left, the date-only field beside it:
    // clear, borderless, not editable, left-aligned, truncated at the tail. Gap 2.
    explicit BVMacIconDateOnlyField(const QRectF& frame = QRectF());

    BVMacImageView* iconView() const { return iconView_; }
    // The inner field the day is typed into; owned by this view, never null.
    BVMacDateOnlyField* dateOnlyField() const { return dateOnlyField_; }
    double gap() const { return gap_; }
    void setGap(double gap);

    // The inner field's.
    bool isEditable() const { return dateOnlyField_->isEditable(); }
    void setEditable(bool flag) { dateOnlyField_->setEditable(flag); }
    std::optional<EXDateOnly> dateOnlyValue() const { return dateOnlyField_->dateOnlyValue(); }
    // Sets the inner field's day and lays out again (the icon follows the value).
    void setDateOnlyValue(const std::optional<EXDateOnly>& dateOnly);

    // The icon (with the gap) counts only with an image and a day; the field's preferred width
    // counts only with a day, so an empty composite is 0 wide.
    QSizeF preferredSizeForWidth(double width) const;
    QSizeF preferredSize() const override { return preferredSizeForWidth(10000); }
    int32_t flexible() const override { return Fixed; }
    // The icon at its image's size, vertically centred, then the field at its preferred height,
    // vertically centred, in the rest of the width.
    void applyLayout();
    void setFrameSize(const QSizeF& size) override;

private:
    bool iconCounts() const;

    BVMacImageView* iconView_;
    BVMacDateOnlyField* dateOnlyField_;
    double gap_ = 2;
};
