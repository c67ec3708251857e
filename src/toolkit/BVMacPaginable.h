// The printing protocol of stacked views: where a page may end without cutting a subview.
#pragma once

class BVMacPaginable {
public:
    virtual ~BVMacPaginable() = default;

    // Starts a print job: the next page begins with the first subview.
    virtual void beginPagination() = 0;
    // Given the height left on the page, answers how much of it stays empty when the page ends
    // before the first subview that does not fit (the view's own subviews may split it further).
    virtual double adjustRemainingPageHeight(double remainingHeight) = 0;
};
