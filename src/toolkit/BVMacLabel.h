// A read-only, wrapping text label that takes part in layout: it measures the height its text
// needs for a width, optionally limited to a number of lines.
#pragma once

#include "platform/TextField.h"
#include "toolkit/BVMacLayoutable.h"

class BVMacLabel : public platform::TextField, public BVMacLayoutable {
public:
    // No background, no border, black text, not editable, left aligned, word wrapping.
    explicit BVMacLabel(const QRectF& frame = QRectF());

    // Fixed.
    int32_t flexible() const override;
    // preferredSizeThatFits for 10,000,000 x 10,000,000: a wrapping label answers that width.
    QSizeF preferredSize() const override;
    // For a width w (the height is not used): the text is measured at w - 4; a wrapping label
    // answers w and the text's height (limited to numberOfLines lines), a clipping or
    // truncating one the text's size; 4 more in each measured direction when bordered; whole
    // points, rounded up.
    QSizeF preferredSizeThatFits(const QSizeF& size) const;
    // The size of one line: the first character measured the same way, without the border
    // allowance in the height.
    QSizeF preferredLineSizeThatFits(const QSizeF& size) const;

    // 0 = unlimited (the default). The setter neither measures nor lays out.
    int64_t numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int64_t lines) { numberOfLines_ = lines; }

private:
    int64_t numberOfLines_ = 0;
};
