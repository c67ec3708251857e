// The scroll view around the tables: a platform scroll view that joins the toolkit's layout as a
// child that takes all spare width and height.
#pragma once

#include "platform/ScrollView.h"
#include "toolkit/BVMacLayoutable.h"

class BVMacScrollView : public platform::ScrollView, public BVMacLayoutable {
public:
    explicit BVMacScrollView(const QRectF& frame = QRectF());

    // Zero: the scroll view lives on the spare room alone.
    QSizeF preferredSize() const override;
    int32_t flexible() const override;

    bool allowsVibrancy() const { return editableAllowsVibrancy_; }
    void setAllowsVibrancy(bool flag) { editableAllowsVibrancy_ = flag; }

private:
    bool editableAllowsVibrancy_ = false;
};
