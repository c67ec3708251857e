// EXResultRow: a fixed number of value slots (ids and sort positions that sync passes around).
#pragma once

#include <QVariant>

#include <vector>

class EXResultRow {
public:
    explicit EXResultRow(int columns) : objects_(size_t(columns > 0 ? columns : 0)) {}

    // Out-of-range columns are ignored on write and read back as an invalid QVariant.
    void setObject(const QVariant& value, int column)
    {
        if (column >= 0 && size_t(column) < objects_.size())
            objects_[size_t(column)] = value;
    }
    QVariant objectForColumn(int column) const
    {
        return column >= 0 && size_t(column) < objects_.size() ? objects_[size_t(column)]
                                                               : QVariant();
    }
    int columns() const { return int(objects_.size()); }

private:
    std::vector<QVariant> objects_;
};
