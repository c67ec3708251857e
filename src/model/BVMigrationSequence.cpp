/*
 * Counts up by one for each mapping, so an id mapped twice leaves its first position unused.
 */
#include "model/BVMigrationSequence.h"

void BVMigrationSequence::mapNextPositionWithOid(int64_t oid)
{
    maxPosition_ += 1;
    map_.insert(oid, maxPosition_);
}

std::optional<double> BVMigrationSequence::positionForOid(int64_t oid) const
{
    const auto found = map_.constFind(oid);
    return found == map_.constEnd() ? std::nullopt : std::optional<double>(*found);
}
