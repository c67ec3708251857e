// EXResultSet: an ordered list of EXResultRows, filled column by column.
#pragma once

#include "storage/EXResultRow.h"

#include <QVariantList>

#include <vector>

class EXResultSet {
public:
    void addRow(const EXResultRow& row) { rows_.push_back(row); }
    // The row at `index`; null outside 0..countRows()-1. Owned by the set, valid until rows are
    // added or removed.
    EXResultRow* rowAtIndex(int index) { return contains(index) ? &rows_[size_t(index)] : nullptr; }
    const EXResultRow* rowAtIndex(int index) const
    {
        return contains(index) ? &rows_[size_t(index)] : nullptr;
    }
    int countRows() const { return int(rows_.size()); }
    // Every row in order, for walking the set.
    std::vector<EXResultRow>& rows() { return rows_; }
    const std::vector<EXResultRow>& rows() const { return rows_; }
    void removeAllRows() { rows_.clear(); }

    // Stores values[i] in `column` of row i, appending rows of `columns` columns where needed.
    void setColumn(int column, const QVariantList& values, int columns);
    // The values of `column` of every row, in row order.
    QVariantList arrayFromColumn(int column) const;

private:
    bool contains(int index) const { return index >= 0 && size_t(index) < rows_.size(); }

    std::vector<EXResultRow> rows_;
};
