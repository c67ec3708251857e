/*
 * Checks a fixed-width row of ids, one per column index, through writes and reads at both edges of
 * its range.
 */
#include "model/BVOidRecord.h"

#include <gtest/gtest.h>

TEST(OidRecord, KeepsItsColumnsStartsZeroedAndIgnoresColumnsOutsideTheRow)
{
    BVOidRecord record(2);
    EXPECT_EQ(record.columnCount(), 2);
    EXPECT_EQ(record.getOidForColumn(0), 0);
    EXPECT_EQ(record.getOidForColumn(1), 0);
    record.setOid(17, 0);
    record.setOid(23, 1);
    // With two columns, 2 is the first index past the end; dropping the write means reading it
    // back gives 0, not 99.
    record.setOid(99, 2);
    record.setOid(98, -1);
    EXPECT_EQ(record.getOidForColumn(0), 17);
    EXPECT_EQ(record.getOidForColumn(1), 23);
    EXPECT_EQ(record.getOidForColumn(2), 0);
    EXPECT_EQ(record.getOidForColumn(-1), 0);
    EXPECT_EQ(record.columnCount(), 2);

    // A negative count gives an empty row, so even column 0 is out of range.
    BVOidRecord none(-3);
    EXPECT_EQ(none.columnCount(), 0);
    none.setOid(1, 0);
    EXPECT_EQ(none.getOidForColumn(0), 0);
}
