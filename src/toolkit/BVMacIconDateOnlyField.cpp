/*
 * Measures and places an icon and a date field side by side, with one shared test deciding in both
 * cases whether the icon takes up room. Setting the gap or the day, and a real change of size, lay
 * the two out again. An image set through the icon view, or a day set directly on the inner field,
 * is not listened for here and shows its effect at the next layout pass.
 */
#include "toolkit/BVMacIconDateOnlyField.h"

#include "platform/StandardColors.h"

#include <algorithm>
#include <cmath>

BVMacIconDateOnlyField::BVMacIconDateOnlyField(const QRectF& frame)
    : platform::View(frame), iconView_(new BVMacImageView()),
      dateOnlyField_(new BVMacDateOnlyField())
{
    addSubview(iconView_);
    addSubview(dateOnlyField_);
    dateOnlyField_->setBackgroundColor(platform::StandardColors::clear());
    dateOnlyField_->setDrawsBackground(false);
    dateOnlyField_->setBordered(false);
    dateOnlyField_->setEditable(false);
    dateOnlyField_->setAlignment(platform::TextField::Alignment::Left);
    dateOnlyField_->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
    applyLayout();
}

void BVMacIconDateOnlyField::setGap(double gap)
{
    gap_ = gap;
    applyLayout();
}

void BVMacIconDateOnlyField::setDateOnlyValue(const std::optional<EXDateOnly>& dateOnly)
{
    dateOnlyField_->setDateOnlyValue(dateOnly);
    applyLayout();
}

bool BVMacIconDateOnlyField::iconCounts() const
{
    return !iconView_->imageSize().isEmpty() && dateOnlyField_->dateOnlyValue().has_value();
}

QSizeF BVMacIconDateOnlyField::preferredSizeForWidth(double width) const
{
    double w = 0;
    double h = 0;
    if (iconCounts()) {
        const QSizeF icon = iconView_->imageSize();
        w = icon.width() + gap_;
        h = icon.height();
    }
    if (dateOnlyField_->dateOnlyValue()) {
        // The field is measured in what the icon leaves. At width 100, a 16 by 16 icon and gap 2
        // leave 82; a field that wants 60 by 17 there makes the result 78 by 17.
        const QSizeF field = dateOnlyField_->preferredSizeWithAvailableWidth(width - w);
        w += field.width();
        h = std::max(h, field.height());
    } else {
        // Without a day the width stays 0, but the height is still the field's, so an empty
        // composite keeps its line height.
        h = std::max(h, dateOnlyField_->preferredSize().height());
    }
    return QSizeF(w, h);
}

void BVMacIconDateOnlyField::applyLayout()
{
    const double width = frame().width();
    const double height = frame().height();
    double left = 0;
    if (iconCounts()) {
        const QSizeF icon = iconView_->imageSize();
        iconView_->setHidden(false);
        // Rounding up keeps the offset whole: a 16-point icon in a height of 21 goes to 3, not
        // 2.5.
        iconView_->setFrame(QRectF(QPointF(0, std::ceil((height - icon.height()) / 2)), icon));
        left = icon.width() + gap_;
    } else {
        iconView_->setHidden(true);
    }
    const double fieldHeight
        = dateOnlyField_->preferredSizeWithAvailableWidth(width - left).height();
    // A view narrower than icon and gap gives the field width 0, not a negative one: width 10 with
    // left at 18 would be -8. Without the icon, left is 0 and the field gets the full width.
    dateOnlyField_->setFrame(QRectF(left, std::ceil((height - fieldHeight) / 2),
                                    std::max(0.0, width - left), fieldHeight));
}

void BVMacIconDateOnlyField::setFrameSize(const QSizeF& size)
{
    // Compared before the base call, which replaces the old size.
    const bool changed = size != frame().size();
    View::setFrameSize(size);
    if (changed)
        applyLayout();
}
