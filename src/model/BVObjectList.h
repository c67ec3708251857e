// BVObjectList: the id-based list that overview models program against. Rows hold object ids;
// objects are loaded only when a row is asked for. The base answers the neutral values.
#pragma once

#include <cstdint>
#include <memory>

class EXPersistentObject;

class BVObjectList {
public:
    virtual ~BVObjectList() = default;

    virtual void addObjectId(int64_t) {}
    // Inserts at 0..count(); any other index changes nothing and answers false.
    virtual bool insertObjectId(int64_t, int64_t) { return false; }
    virtual void removeObjectIdAtIndex(int64_t) {}
    virtual void moveObjectIdAtIndex(int64_t, int64_t) {}
    virtual void moveObjectIdAtIndexToTargetList(int64_t, BVObjectList&, int64_t) {}
    virtual int64_t count() const { return 0; }
    // -1 outside the list.
    virtual int64_t objectIdAtIndex(int64_t) const { return -1; }
    // Null outside the list or when the object cannot be loaded.
    virtual std::shared_ptr<EXPersistentObject> objectAtIndex(int64_t) { return nullptr; }
    // -1 when the id is not in the list.
    virtual int64_t indexForObjectId(int64_t) const { return -1; }
};
