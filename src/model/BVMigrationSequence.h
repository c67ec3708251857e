// BVMigrationSequence: the positions 1, 2, 3, ... that the backup export gives the tasks of one
// list, in the order they are mapped.
#pragma once

#include <QHash>

#include <cstdint>
#include <optional>

class BVMigrationSequence {
public:
    double maxPosition() const { return maxPosition_; }

    // Gives the id the next position (a later call for the same id moves it there).
    void mapNextPositionWithOid(int64_t oid);
    // The position of the id; nothing when it has none.
    std::optional<double> positionForOid(int64_t oid) const;

private:
    double maxPosition_ = 0;
    QHash<int64_t, double> map_;
};
