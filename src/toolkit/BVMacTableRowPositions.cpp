// A Fenwick tree: node i holds the sum of the extents of rows (i - lowbit(i), i].
#include "toolkit/BVMacTableRowPositions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

void BVMacTableRowPositions::reset(const std::vector<float>& heights)
{
    count_ = int64_t(heights.size());
    const double first = heights.empty() ? 0.0 : extentOfHeight(heights.front());
    // Only a whole extent qualifies: its multiples are exact, while repeated sums of a fraction
    // can differ from them in the last digits. An empty section is uniform with extent 0.
    uniform_ = std::trunc(first) == first
        && std::all_of(heights.begin(), heights.end(),
                       [front = heights.empty() ? 0.0f : heights.front()](float height) {
                           return height == front;
                       });
    if (uniform_) {
        uniformExtent_ = first;
        extents_.clear();
        tree_.clear();
        return;
    }
    extents_.resize(heights.size());
    for (size_t i = 0; i < heights.size(); ++i)
        extents_[i] = extentOfHeight(heights[i]);
    keepSums();
}

void BVMacTableRowPositions::keepSums()
{
    const size_t n = extents_.size();
    tree_.assign(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i) {
        tree_[i + 1] += extents_[i];
        // Adds the lowest set bit, so node 6 feeds node 8. A node's children have smaller indices,
        // so each sum is complete when passed on and one pass builds the tree.
        const size_t parent = (i + 1) + ((i + 1) & (~(i + 1) + 1));
        if (parent <= n)
            tree_[parent] += tree_[i + 1];
    }
}

void BVMacTableRowPositions::setHeight(int64_t row, double height)
{
    if (row < 0 || row >= count())
        return;
    const double extent = extentOfHeight(height);
    if (uniform_) {
        if (extent == uniformExtent_)
            return;
        // The first row that differs ends the uniform state: all rows get the old extent, then
        // this row's change is added below.
        uniform_ = false;
        extents_.assign(size_t(count_), uniformExtent_);
        keepSums();
    }
    const double delta = extent - extents_[size_t(row)];
    if (delta == 0)
        return;
    extents_[size_t(row)] = extent;
    // Row 4 updates nodes 5, 6, 8, 16 and so on.
    for (size_t i = size_t(row) + 1; i < tree_.size(); i += i & (~i + 1))
        tree_[i] += delta;
}

double BVMacTableRowPositions::offsetOfRow(int64_t row) const
{
    if (row <= 0)
        return 0;
    if (uniform_)
        return double(std::min(row, count())) * uniformExtent_;
    double sum = 0;
    // The first six rows are node 6 (rows five and six) plus node 4 (the first four).
    for (size_t i = size_t(std::min(row, count())); i > 0; i -= i & (~i + 1))
        sum += tree_[i];
    return sum;
}

int64_t BVMacTableRowPositions::rowAtOffset(double offset) const
{
    if (offset < 0 || count_ == 0)
        return -1;
    if (uniform_) {
        if (uniformExtent_ <= 0)
            return count_;
        // The division can round to a neighbouring row, so the two loops correct it by the same
        // products offsetOfRow() uses. With extent 23, offset 50 gives row 2, which spans 46 to
        // 69.
        int64_t row = std::min(count_, int64_t(offset / uniformExtent_));
        while (row > 0 && double(row) * uniformExtent_ > offset)
            --row;
        while (row < count_ && double(row + 1) * uniformExtent_ <= offset)
            ++row;
        return row;
    }
    // The number of leading rows whose extents sum to no more than offset.
    size_t position = 0;
    double remaining = offset;
    size_t step = 1;
    while (step * 2 < tree_.size())
        step *= 2;
    for (; step > 0; step /= 2) {
        const size_t next = position + step;
        // An offset equal to a sum belongs to the next row: with extents 23, 45 and 23, offset 23
        // skips node 2 (68), takes node 1 and gives row 1.
        if (next < tree_.size() && tree_[next] <= remaining) {
            position = next;
            remaining -= tree_[next];
        }
    }
    // Rows of height 0 hold no offset: the row found is the first taller one after them.
    return int64_t(position);
}
