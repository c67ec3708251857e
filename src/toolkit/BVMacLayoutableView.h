// The base of the toolkit's laid-out views: a view that states its preferred size and
// flexibility and arranges its children in applyLayout, synchronously, whenever its size really
// changes or a layout is asked for.
#pragma once

#include "platform/View.h"
#include "toolkit/BVMacLayoutable.h"

class BVMacLayoutableView : public platform::View, public BVMacLayoutable {
public:
    explicit BVMacLayoutableView(const QRectF& frame = QRectF());

    // Zero size; flexible in both directions.
    QSizeF preferredSize() const override;
    int32_t flexible() const override;
    // Sets the children's frames; the base does nothing.
    virtual void applyLayout();

    // Sets the size; lays out when the size changed or a layout was asked for.
    void setFrameSize(const QSizeF& size) override;
    // Marks this view and its layoutable descendants (through layoutable views only) and lays
    // this view out at once; the marked descendants lay themselves out at their next size
    // setting, which this view's applyLayout normally makes.
    void setNeedsApplyLayout();
    bool needsApplyLayout() const { return needsApplyLayout_; }
    // Sets the size without laying out (a table resizing itself while it lays out its rows).
    void adjustFrameSizeWhileApplyingLayout(const QSizeF& size);

private:
    void markNeedsApplyLayout();
    void applyLayoutIfNeeded();

    bool needsApplyLayout_ = false;
};
