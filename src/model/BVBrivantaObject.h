// BVBrivantaObject: the base of task, project and category: a synced object with a manual sort
// position (`sequence`, 0 = not placed), which takes part in every copy, load, bind and merge.
#pragma once

#include "storage/EXSyncedObject.h"

class BVBrivantaObject : public EXSyncedObject {
public:
    BVBrivantaObject() = default;

    void copyValuesFromObject(const EXPersistentObject& other) override;
    void bindValuesToStatement(EXStatement& statement) const override;
    bool loadValuesFromResultRow(EXStatement& statement) override;
    void copySyncedValuesFromObject(const EXSyncedObject& other) override;
    // When the other copy's modification time is strictly later, takes all of its merged values
    // (adoptMergedValuesFromObject); otherwise keeps every value of its own.
    void mergeValuesWithObject(const EXSyncedObject& other) override;

    int64_t sequence() const { return sequence_; }
    void setSequence(int64_t sequence) { sequence_ = sequence; }

protected:
    BVBrivantaObject(const BVBrivantaObject&) = default;
    BVBrivantaObject& operator=(const BVBrivantaObject&) = default;
    // Takes the other copy's sequence and modification time; subclasses call this first and
    // then take their own merged fields.
    virtual void adoptMergedValuesFromObject(const BVBrivantaObject& other);

private:
    int64_t sequence_ = 0;
};
