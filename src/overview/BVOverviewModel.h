// BVOverviewModel: what one pane of a tool shows: an ordered list of sections, each an id list
// of stored objects. Told of every insert, update and delete, it works out where the object
// belongs now, updates its lists in place and reports row events to its delegate.
#pragma once

#include "values/BVIndexPath.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class BVObjectList;
class BVOverviewModelDelegate;
class EXPersistentObject;

class BVOverviewModel {
public:
    BVOverviewModel() = default;
    virtual ~BVOverviewModel();
    BVOverviewModel(const BVOverviewModel&) = delete;
    BVOverviewModel& operator=(const BVOverviewModel&) = delete;

    // Refills every section from the object manager; false when it could not. Nothing here.
    virtual bool reloadData() { return false; }
    // Null here.
    virtual QString title() { return QString(); }
    // Whether the model shows objects of the object's class. No class here.
    virtual bool objectIsKindOfValidClass(const EXPersistentObject&) const { return false; }
    // Where the object belongs now; nothing when it belongs in no section (always here).
    virtual std::optional<BVIndexPath> targetIndexPathForObject(const EXPersistentObject&)
    {
        return std::nullopt;
    }
    // The same, for an object now at `current`: a target further down the same section is one
    // row higher once the object has left its place.
    std::optional<BVIndexPath> targetIndexPathForObject(const EXPersistentObject& object,
                                                        const BVIndexPath& current);

    void removeAllObjectLists();
    // Appends a section; a null list is ignored.
    void addObjectList(std::shared_ptr<BVObjectList> list);
    // Replaces only when the section exists and the new list is a different object.
    void replaceObjectListForSection(int64_t section, std::shared_ptr<BVObjectList> list);
    int64_t countSections() const { return int64_t(objectLists_.size()); }
    // Null outside the sections.
    BVObjectList* objectListForSection(int64_t section) const;
    const std::vector<std::shared_ptr<BVObjectList>>& objectLists() const { return objectLists_; }
    int64_t countAllObjects() const;
    // The first section (in order) whose list holds the id, and the id's row there.
    std::optional<BVIndexPath> indexPathForObjectWithId(int64_t objectId) const;

    // Puts the id 0 (the unsaved object of an inline insert) at the path and reports the row,
    // not animated.
    void insertPlaceholderObjectAtIndexPath(const BVIndexPath& path);

    // Change events. Nothing happens without a delegate or for an object of another class. An
    // unsaved object (id 0) never becomes a row: only insertPlaceholderObjectAtIndexPath puts
    // the id 0 in a list; deleting it removes the placeholder row.
    void didInsertObject(const EXPersistentObject& object);
    void didUpdateObject(const EXPersistentObject& object);
    void didDeleteObject(const EXPersistentObject& object);

    BVOverviewModelDelegate* delegate() const { return delegate_; }
    // Not owned; the owner clears it before it goes.
    void setDelegate(BVOverviewModelDelegate* delegate) { delegate_ = delegate; }

protected:
    // A list becomes a section, or stops being one (on removal, replacement and destruction).
    virtual void objectListDidJoin(BVObjectList&) {}
    virtual void objectListDidLeave(BVObjectList&) {}

private:
    void insertObject(const EXPersistentObject& object);
    void deleteObject(const EXPersistentObject& object);
    bool accepts(const EXPersistentObject& object) const;

    std::vector<std::shared_ptr<BVObjectList>> objectLists_;
    BVOverviewModelDelegate* delegate_ = nullptr;
};
