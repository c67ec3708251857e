/*
 * Carries the sort position through copying, binding, loading and merging. The copy, bind and load
 * overrides run the base class first, so the position follows the base's values in both bind and
 * read order, and the two must stay in step. A merge takes the other copy's values as a whole or
 * leaves this one alone.
 */
#include "model/BVBrivantaObject.h"

#include "storage/EXStatement.h"

void BVBrivantaObject::copyValuesFromObject(const EXPersistentObject& other)
{
    EXSyncedObject::copyValuesFromObject(other);
    if (const auto* object = dynamic_cast<const BVBrivantaObject*>(&other))
        sequence_ = object->sequence_;
}

void BVBrivantaObject::bindValuesToStatement(EXStatement& statement) const
{
    EXSyncedObject::bindValuesToStatement(statement);
    statement.bindInteger(sequence_);
}

bool BVBrivantaObject::loadValuesFromResultRow(EXStatement& statement)
{
    const bool loaded = EXSyncedObject::loadValuesFromResultRow(statement);
    sequence_ = statement.readInteger();
    return loaded;
}

void BVBrivantaObject::copySyncedValuesFromObject(const EXSyncedObject& other)
{
    EXSyncedObject::copySyncedValuesFromObject(other);
    if (const auto* object = dynamic_cast<const BVBrivantaObject*>(&other))
        sequence_ = object->sequence_;
}

void BVBrivantaObject::mergeValuesWithObject(const EXSyncedObject& other)
{
    const auto* object = dynamic_cast<const BVBrivantaObject*>(&other);
    if (!object)
        return;
    // An invalid date counts as 0, so an undated copy loses to one dated after 1970, and between
    // two undated copies this one stays unchanged.
    auto seconds = [](const QDateTime& date) {
        return date.isValid() ? double(date.toMSecsSinceEpoch()) / 1000.0 : 0.0;
    };
    // Decided once, from the times as they stand before anything is adopted.
    if (seconds(object->modified()) > seconds(modified()))
        adoptMergedValuesFromObject(*object);
}

void BVBrivantaObject::adoptMergedValuesFromObject(const BVBrivantaObject& other)
{
    sequence_ = other.sequence_;
    setModified(other.modified());
}
