// One section of the detail form: its field rows stacked from top to bottom under an optional
// one-point separator line, with the section's spare height shared among the flexible rows.
#pragma once

#include "platform/View.h"
#include "toolkit/BVMacBackgroundView.h"
#include "toolkit/BVMacDetailField.h"

class BVMacSectionView : public platform::View {
public:
    // The separator is the first subview, shown or not for the section's lifetime; the field
    // rows (BVMacDetailField) are the subviews added after it. Other views added after it are
    // neither measured nor placed.
    explicit BVMacSectionView(const QRectF& frame = QRectF(), bool showsSeparator = false);

    bool showsSeparator() const { return showsSeparator_; }
    BVMacBackgroundView* separator() const { return separator_; }
    // The setters only store.
    double top() const { return top_; }
    void setTop(double value) { top_ = value; }
    double bottom() const { return bottom_; }
    void setBottom(double value) { bottom_ = value; }
    double gap() const { return gap_; }
    void setGap(double value) { gap_ = value; }

    // The height the rows need: the separator's 1, the rows (a row height of 0 counts as 22),
    // the gaps between them, and top and bottom.
    double sectionHeight() const;
    int64_t flexibleFieldCount() const;
    // Sets the frame and places the rows: each at its row height (0 as 22), the flexible ones
    // with an equal whole share of flexibleHeight on top, the last of them taking the rest.
    void setFrame(const QRectF& frame, double flexibleHeight);
    using platform::View::setFrame;

    QList<BVMacDetailField*> fieldRows() const;

private:
    BVMacBackgroundView* separator_ = nullptr;
    bool showsSeparator_ = false;
    double top_ = 10;
    double bottom_ = 10;
    double gap_ = 6;
};
