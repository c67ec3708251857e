// Stacking shares the spare room in whole points; the last flexible child takes what the
// rounding left over, so that the children always fill the container exactly.
#include "toolkit/BVMacContainerView.h"

#include "core/Log.h"

#include <algorithm>
#include <cmath>

namespace {

// One laid-out child, measured once by collect() so that extents() can share out the room without
// asking the view again.
struct StackItem {
    platform::View* view;
    float preferred; // along the stacking axis, kept at single precision
    bool flexible;
};

} // namespace

BVMacContainerView::BVMacContainerView(const QRectF& frame)
    : BVMacLayoutableView(frame)
{
}

bool BVMacContainerView::validForLayouting(platform::View* view) const
{
    // The preferred sizes and the stacking both filter through this test, so a hidden or
    // non-layoutable child takes neither room nor a gap. It also makes the unchecked casts after
    // it valid.
    return view && dynamic_cast<BVMacLayoutable*>(view) && !view->isHidden();
}

QSizeF BVMacContainerView::preferredSize() const
{
    switch (layoutMode_) {
    case AbsoluteLayout:
        return preferredAbsoluteSize();
    case HorizontalLayout:
        return preferredHorizontalSize();
    case VerticalLayout:
        return preferredVerticalSize();
    default:
        platform::logf("[BVMacContainerView preferredSize] WARNING: Unknown layout mode %d",
                       int(layoutMode_));
        return QSizeF(0, 0);
    }
}

QSizeF BVMacContainerView::preferredAbsoluteSize() const
{
    // Children keep the frames they were given in this mode, so the current size is the only
    // answer.
    return frame().size();
}

QSizeF BVMacContainerView::preferredHorizontalSize() const
{
    double width = 0;
    double height = 0;
    int count = 0;
    for (platform::View* view : subviews()) {
        if (!BVMacContainerView::validForLayouting(view))
            continue;
        const QSizeF size = dynamic_cast<BVMacLayoutable*>(view)->preferredSize();
        width += size.width();
        height = std::max(height, size.height());
        ++count;
    }
    // Gaps lie only between children: three children with a gap of 5 add 10, a single child or
    // none adds nothing.
    if (count > 1)
        width += (count - 1) * gap_;
    return QSizeF(left_ + right_ + width, top_ + bottom_ + height);
}

QSizeF BVMacContainerView::preferredVerticalSize() const
{
    double width = 0;
    double height = 0;
    int count = 0;
    for (platform::View* view : subviews()) {
        if (!BVMacContainerView::validForLayouting(view))
            continue;
        const QSizeF size = dynamic_cast<BVMacLayoutable*>(view)->preferredSize();
        width = std::max(width, size.width());
        height += size.height();
        ++count;
    }
    if (count > 1)
        height += (count - 1) * gap_;
    return QSizeF(left_ + right_ + width, top_ + bottom_ + height);
}

int32_t BVMacContainerView::flexible() const
{
    // A stacking container reports itself flexible both ways, so inside another stacking container
    // it takes a share of the spare room.
    return layoutMode_ == AbsoluteLayout ? Fixed : FlexibleBoth;
}

void BVMacContainerView::applyLayout()
{
    switch (layoutMode_) {
    case AbsoluteLayout:
        return;
    case HorizontalLayout:
        applyHorizontalLayout();
        return;
    case VerticalLayout:
        applyVerticalLayout();
        return;
    default:
        platform::logf("[BVMacContainerView applyLayout] WARNING: Unknown layout mode %d",
                       int(layoutMode_));
    }
}

namespace {

// Collects the valid children with their preferred extent along the axis; answers the total.
double collect(const BVMacContainerView& container, bool horizontal, QList<StackItem>& items,
               int& flexibleCount)
{
    double total = 0;
    flexibleCount = 0;
    for (platform::View* view : container.subviews()) {
        if (!container.validForLayouting(view))
            continue;
        const auto* layoutable = dynamic_cast<BVMacLayoutable*>(view);
        const QSizeF size = layoutable->preferredSize();
        // The total is summed from the same narrowed values that extents() starts from; summing
        // the doubles instead could leave the children slightly off the container's edge.
        const float preferred = float(horizontal ? size.width() : size.height());
        const int32_t code = layoutable->flexible();
        // A child flexible only across the stacking axis counts as fixed here.
        const bool flexible = code == BVMacLayoutable::FlexibleBoth
            || code == (horizontal ? BVMacLayoutable::FlexibleWidth
                                   : BVMacLayoutable::FlexibleHeight);
        items.append({view, preferred, flexible});
        total += preferred;
        if (flexible)
            ++flexibleCount;
    }
    return total;
}

// The extents along the axis: preferred plus the share; the last flexible child gets the rest.
QList<double> extents(const QList<StackItem>& items, int flexibleCount, double spare)
{
    // A spare of 100 for three flexible children gives a share of 33, so they grow by 33, 33 and
    // 34. A negative spare shrinks them in the same way. Without a flexible child the share is 0
    // and each keeps its preferred extent.
    const double share = flexibleCount > 0 ? std::round(spare / flexibleCount) : 0;
    double left = spare;
    int seen = 0;
    QList<double> result;
    for (const StackItem& item : items) {
        double extent = item.preferred;
        if (item.flexible) {
            ++seen;
            // Relies on flexibleCount matching the flags in the items; only then does the last
            // flexible child absorb the rounding remainder.
            if (seen == flexibleCount) {
                extent += left;
            } else {
                extent += share;
                left -= share;
            }
        }
        result.append(extent);
    }
    return result;
}

} // namespace

void BVMacContainerView::applyHorizontalLayout()
{
    QList<StackItem> items;
    int flexibleCount = 0;
    const double total = collect(*this, true, items, flexibleCount);
    const qsizetype n = items.size();
    const double gaps = n > 1 ? double(n - 1) * gap_ : 0;
    // Width 300, insets of 10, a gap of 5 and children of 50, 60 and 70 leave 300 - 180 - 20 - 10
    // = 90. With the first and third flexible the widths become 95, 60 and 115, at x 10, 110 and
    // 175, ending at 290, the right inset.
    const double spare = frame().width() - total - left_ - right_ - gaps;
    const QList<double> widths = extents(items, flexibleCount, spare);
    const double height = frame().height() - top_ - bottom_;
    double x = left_;
    for (qsizetype i = 0; i < n; ++i) {
        items.at(i).view->setFrame(QRectF(x, top_, widths.at(i), height));
        x += widths.at(i) + gap_;
    }
}

void BVMacContainerView::applyVerticalLayout()
{
    QList<StackItem> items;
    int flexibleCount = 0;
    const double total = collect(*this, false, items, flexibleCount);
    const qsizetype n = items.size();
    const double gaps = n > 1 ? double(n - 1) * gap_ : 0;
    const double spare = frame().height() - total - top_ - bottom_ - gaps;
    const QList<double> heights = extents(items, flexibleCount, spare);
    // Across the axis each child gets the full inner width, whatever it prefers.
    const double width = frame().width() - left_ - right_;
    double y = top_;
    for (qsizetype i = 0; i < n; ++i) {
        items.at(i).view->setFrame(QRectF(left_, y, width, heights.at(i)));
        y += heights.at(i) + gap_;
    }
}

void BVMacContainerView::beginPagination()
{
    nextPageStartSubviewIndex_ = 0;
    for (platform::View* view : subviews()) {
        if (view->isHidden())
            continue;
        // Nested paginable views keep a position of their own, which has to go back to the start
        // together with this one.
        if (auto* paginable = dynamic_cast<BVMacPaginable*>(view))
            paginable->beginPagination();
    }
}

// Walks the subviews from the stored index, taking them to be in top-to-bottom order, and answers
// the height left unused on the page. With 120 available, a gap of 10 and heights of 40, 50 and
// 60, the remainder goes 70, then 10; the third does not fit, so its index is stored and 10
// returned.
double BVMacContainerView::adjustRemainingPageHeight(double remainingHeight)
{
    double remaining = remainingHeight;
    const QList<platform::View*>& views = subviews();
    for (int64_t i = std::max<int64_t>(0, nextPageStartSubviewIndex_); i < views.size(); ++i) {
        platform::View* view = views.at(i);
        if (view->isHidden())
            continue;
        const double height = view->frame().height();
        if (height > remaining) {
            nextPageStartSubviewIndex_ = i;
            // A paginable child that is too tall may be split: it fills the remaining height
            // itself and its own leftover becomes the answer. The index stays on this child, so
            // the next page asks it again.
            if (auto* paginable = dynamic_cast<BVMacPaginable*>(view))
                remaining = paginable->adjustRemainingPageHeight(remaining);
            break;
        }
        remaining -= height + gap_;
    }
    return remaining;
}

bool BVMacContainerView::knowsPageRange(platform::PageRange*)
{
    // adjustRemainingPageHeight() continues from the stored indexes, so they must be reset before
    // a new run of pages. The range itself is left unwritten.
    beginPagination();
    return false;
}

void BVMacContainerView::adjustPageHeightNew(double* newBottom, double top, double bottom,
                                             double limit)
{
    platform::logf("[BVMacContainerView adjustPageHeightNew]: %f, %f, %f", top, bottom, limit);
    // With top 0, bottom 800 and 30 left unused, the page is proposed to end at 770, where the
    // first subview that did not fit begins. The lower bound is min(limit, bottom) because
    // std::clamp requires its lower bound not to exceed the upper.
    const double proposed = bottom - adjustRemainingPageHeight(bottom - top);
    // The gap after the last subview that fits can make the remainder negative, and a page
    // that holds nothing would print empty for ever: the printer's limits win.
    *newBottom = std::clamp(proposed, std::min(limit, bottom), bottom);
}
