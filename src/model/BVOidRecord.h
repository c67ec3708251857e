// BVOidRecord: one fixed-width row of object ids and numbers read from a multi-column query
// (a project with its next task, a category with its counts). Columns start at 0; an index
// outside the row is ignored on write and reads as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class BVOidRecord {
public:
    explicit BVOidRecord(int64_t columnCount)
        : oids_(size_t(columnCount > 0 ? columnCount : 0), 0) {}

    void setOid(int64_t value, int64_t column)
    {
        if (column >= 0 && size_t(column) < oids_.size())
            oids_[size_t(column)] = value;
    }
    int64_t getOidForColumn(int64_t column) const
    {
        return column >= 0 && size_t(column) < oids_.size() ? oids_[size_t(column)] : 0;
    }
    int64_t columnCount() const { return int64_t(oids_.size()); }

    friend bool operator==(const BVOidRecord& a, const BVOidRecord& b) = default;

private:
    std::vector<int64_t> oids_;
};
