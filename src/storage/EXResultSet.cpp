/*
 * Assembles a table one column at a time; when columns differ in length, the slots left unfilled
 * read back as invalid QVariants.
 */
#include "storage/EXResultSet.h"

void EXResultSet::setColumn(int column, const QVariantList& values, int columns)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        // `columns` sets the width of newly made rows only; existing rows keep theirs.
        if (size_t(i) >= rows_.size())
            rows_.emplace_back(columns);
        rows_[size_t(i)].setObject(values.at(i), column);
    }
}

QVariantList EXResultSet::arrayFromColumn(int column) const
{
    QVariantList values;
    values.reserve(qsizetype(rows_.size()));
    for (const auto& row : rows_)
        values.append(row.objectForColumn(column));
    return values;
}
