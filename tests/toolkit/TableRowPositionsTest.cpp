// Where a section's rows lie: every offset and every row found at an offset is what summing the
// rows' extents one by one gives, for rows of one height and of many, and after heights change.
#include "toolkit/BVMacTableRowPositions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// The sums the slow way: offsets[r] is the top of row r, offsets.back() the end.
std::vector<double> summed(const std::vector<float>& heights)
{
    std::vector<double> offsets {0};
    for (float height : heights)
        offsets.push_back(offsets.back() + BVMacTableRowPositions::extentOfHeight(height));
    return offsets;
}

// The number of leading rows whose extents sum to no more than offset; -1 above the first row
// or without rows.
int64_t rowAt(const std::vector<double>& offsets, double offset)
{
    if (offset < 0 || offsets.size() == 1)
        return -1;
    int64_t row = 0;
    while (row + 1 < int64_t(offsets.size()) && offsets[size_t(row + 1)] <= offset)
        ++row;
    return row;
}

void expectSums(const BVMacTableRowPositions& positions, const std::vector<float>& heights)
{
    const std::vector<double> offsets = summed(heights);
    const int64_t count = int64_t(heights.size());
    ASSERT_EQ(positions.count(), count);
    EXPECT_EQ(positions.total(), offsets.back());
    for (int64_t row = -1; row <= count + 1; ++row)
        EXPECT_EQ(positions.offsetOfRow(row), offsets[size_t(std::clamp<int64_t>(row, 0, count))])
            << "row " << row;
    // Every top, a hair either side of it, half-way down the row and past the end.
    std::vector<double> probes {-1, -0.25, offsets.back() + 100};
    for (double top : offsets)
        for (double delta : {-0.25, 0.0, 0.25, 30.5})
            probes.push_back(top + delta);
    for (double offset : probes)
        EXPECT_EQ(positions.rowAtOffset(offset), rowAt(offsets, offset)) << "offset " << offset;
}

} // namespace

TEST(TableRowPositions, OffsetsAndRowsAreTheRunningSumsOfTheRowsExtents)
{
    const struct Case {
        const char* what;
        std::vector<float> heights;
        // Changes made one after the other, each checked.
        std::vector<std::pair<int64_t, double>> changes;
    } cases[] = {
        {"no rows", {}, {{0, 60}}},
        {"one row", {44}, {{0, 60}, {0, 0}}},
        {"rows of one height, built at it", std::vector<float>(50, 60), {{0, 60}, {49, 60}}},
        {"rows of one height, one built taller", std::vector<float>(50, 44),
         {{3, 60}, {3, 44}, {49, 0}, {-1, 10}, {50, 10}}},
        {"rows of height 0 (filtered)", std::vector<float>(20, 0), {{7, 44}}},
        {"rows of one height that is not whole", std::vector<float>(30, 44.5f), {{2, 44.5}}},
        {"rows of several heights", {44, 60, 0, 60, 17, 44}, {{2, 44}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BVMacTableRowPositions positions;
        positions.reset(c.heights);
        expectSums(positions, c.heights);
        std::vector<float> heights = c.heights;
        for (const auto& [row, height] : c.changes) {
            SCOPED_TRACE(testing::Message() << "row " << row << " now " << height);
            positions.setHeight(row, height);
            if (row >= 0 && row < int64_t(heights.size()))
                heights[size_t(row)] = float(height);
            expectSums(positions, heights);
        }
        // Laid out again from scratch: the same sums.
        positions.reset(heights);
        expectSums(positions, heights);
    }
}
