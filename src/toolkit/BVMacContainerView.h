// A layoutable view that keeps its children where they are put (absolute mode) or stacks its
// layoutable, visible children from left to right or top to bottom with insets and a gap,
// sharing the spare room among the flexible ones; it also finds page breaks between them.
#pragma once

#include "toolkit/BVMacLayoutableView.h"
#include "toolkit/BVMacPaginable.h"

class BVMacContainerView : public BVMacLayoutableView, public BVMacPaginable {
public:
    static constexpr int32_t AbsoluteLayout = 0;
    static constexpr int32_t HorizontalLayout = 1;
    static constexpr int32_t VerticalLayout = 2;

    // Absolute mode, all insets and the gap 0.
    explicit BVMacContainerView(const QRectF& frame = QRectF());

    // Plain accessors: the setters do not lay out again (follow them with setNeedsApplyLayout
    // or a size change).
    int32_t layoutMode() const { return layoutMode_; }
    void setLayoutMode(int32_t mode) { layoutMode_ = mode; }
    double left() const { return left_; }
    void setLeft(double value) { left_ = value; }
    double right() const { return right_; }
    void setRight(double value) { right_ = value; }
    double top() const { return top_; }
    void setTop(double value) { top_ = value; }
    double bottom() const { return bottom_; }
    void setBottom(double value) { bottom_ = value; }
    double gap() const { return gap_; }
    void setGap(double value) { gap_ = value; }

    // True when view adopts BVMacLayoutable and is not hidden.
    virtual bool validForLayouting(platform::View* view) const;

    // By mode: the own frame size (absolute) or the stacked children's sizes with insets and
    // gaps; zero, with a warning logged, for an unknown mode.
    QSizeF preferredSize() const override;
    QSizeF preferredAbsoluteSize() const;
    QSizeF preferredHorizontalSize() const;
    QSizeF preferredVerticalSize() const;
    // 0 in absolute mode, else 3.
    int32_t flexible() const override;
    // Stacks the children by mode; absolute mode leaves them alone; an unknown mode logs a
    // warning and leaves them alone.
    void applyLayout() override;
    void applyHorizontalLayout();
    void applyVerticalLayout();

    // Printing.
    void beginPagination() override;
    double adjustRemainingPageHeight(double remainingHeight) override;
    bool knowsPageRange(platform::PageRange* range) override;
    // The page ends before the first subview that does not fit; the new bottom stays between
    // limit and bottom.
    void adjustPageHeightNew(double* newBottom, double top, double bottom,
                             double limit) override;
    int64_t nextPageStartSubviewIndex() const { return nextPageStartSubviewIndex_; }

private:
    int32_t layoutMode_ = AbsoluteLayout;
    double left_ = 0;
    double right_ = 0;
    double top_ = 0;
    double bottom_ = 0;
    double gap_ = 0;
    int64_t nextPageStartSubviewIndex_ = 0;
};
