// EXResultSet: an ordered list of EXResultRows, filled column by column.
#pragma once

#include "storage/EXResultRow.h"

#include <QVariantList>

#include <vector>

class EXResultSet {
public:
    void addRow(const EXResultRow& row) { rows_.push_back(row); }
    // The row at `index`, which must be below countRows().
    EXResultRow& rowAtIndex(int index) { return rows_.at(size_t(index)); }
    const EXResultRow& rowAtIndex(int index) const { return rows_.at(size_t(index)); }
    int countRows() const { return int(rows_.size()); }
    void removeAllRows() { rows_.clear(); }

    // Stores values[i] in `column` of row i, appending rows of `columns` columns where needed.
    void setColumn(int column, const QVariantList& values, int columns);
    // The values of `column` of every row, in row order.
    QVariantList arrayFromColumn(int column) const;

private:
    std::vector<EXResultRow> rows_;
};
