// One row of the detail form as a form section (BVMacSectionView) stacks it: its row height and
// whether it takes a share of the section's spare height. The detail form's rows derive from it.
#pragma once

#include "platform/View.h"

class BVMacDetailField : public platform::View {
public:
    explicit BVMacDetailField(const QRectF& frame = QRectF())
        : platform::View(frame)
    {
    }

    // The row's height; 0 stands for the standard row height of 22.
    virtual double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height) { rowHeight_ = height; }
    // True for a row that grows with the form (a multi-line text editor).
    virtual bool flexibleHeight() const { return flexibleHeight_; }
    void setFlexibleHeight(bool flag) { flexibleHeight_ = flag; }

private:
    double rowHeight_ = 0;
    bool flexibleHeight_ = false;
};
