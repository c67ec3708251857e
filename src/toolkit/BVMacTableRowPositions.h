// BVMacTableRowPositions: where the rows of one table section lie, as running sums of their
// extents (a row's height plus the 1-point separator gap below a row taller than 0). Changing a
// height and finding the row at an offset take logarithmic time; inserting or removing a row
// rebuilds the sums.
#pragma once

#include <cstdint>
#include <vector>

class BVMacTableRowPositions {
public:
    // The extent a row of that height takes: the height, plus 1 when it is taller than 0.
    static double extentOfHeight(double height) { return height > 0 ? height + 1 : 0; }

    // Rebuilds the sums for rows of these heights.
    void reset(const std::vector<float>& heights);
    int64_t count() const { return count_; }
    // Row `row` now has that height.
    void setHeight(int64_t row, double height);
    // The offset of the top of `row` from the top of the first row (the sum of the extents of
    // the rows before it); `row` may be count() for the end.
    double offsetOfRow(int64_t row) const;
    double total() const { return offsetOfRow(count()); }
    // The row whose extent holds `offset`; -1 above the first row or in an empty section, and
    // count() past the last.
    int64_t rowAtOffset(double offset) const;

private:
    // Builds the tree for rows that all had the same extent so far.
    void keepSums();

    int64_t count_ = 0;
    // While every row has the same whole extent (a long section's rows before they are built)
    // no sums are kept: the offsets are its multiples, exactly as the sums would add up.
    bool uniform_ = true;
    double uniformExtent_ = 0;
    std::vector<double> extents_;
    std::vector<double> tree_; // 1-based Fenwick tree over extents_
};
