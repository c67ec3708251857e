// BVOverviewModel: sections of id lists and the turning of object changes into row events.
#include "overview/BVOverviewModel.h"

#include "overview/BVOverviewModelDelegate.h"

#include "model/BVObjectList.h"
#include "storage/EXPersistentObject.h"

// Keeps one id list per section and turns inserted, changed and deleted objects into edits of
// those lists, followed by row events for the delegate. The public did... methods filter the
// object first, then insertObject and deleteObject do the work. A subclass supplies the target
// position, and an empty target means the object does not belong in this model. Each list is
// edited before the delegate hears of it, so a view that asks back sees the new rows.
BVOverviewModel::~BVOverviewModel() = default;

std::optional<BVIndexPath> BVOverviewModel::targetIndexPathForObject(
    const EXPersistentObject& object, const BVIndexPath& current)
{
    auto target = targetIndexPathForObject(object);
    // The target row is computed while the object is still listed, so moving down within a section
    // must discount its own row. From row 2 to insertion row 5 it ends at 4; a target of 3 becomes
    // 2, which means no move at all.
    if (target && target->section() == current.section() && current.row() < target->row())
        target->setRow(target->row() - 1);
    return target;
}

void BVOverviewModel::removeAllObjectLists()
{
    // The local vector keeps the lists alive while the leave hook runs for each, and the model
    // already has no sections by then.
    auto lists = std::move(objectLists_);
    objectLists_.clear();
    for (const auto& list : lists)
        objectListDidLeave(*list);
}

void BVOverviewModel::addObjectList(std::shared_ptr<BVObjectList> list)
{
    if (!list)
        return;
    objectLists_.push_back(list);
    objectListDidJoin(*list);
}

void BVOverviewModel::replaceObjectListForSection(int64_t section,
                                                  std::shared_ptr<BVObjectList> list)
{
    if (!list || section < 0 || section >= countSections())
        return;
    auto& slot = objectLists_[size_t(section)];
    if (slot == list)
        return;
    // previous holds the old list until the end of the method, so the leave hook still gets a live
    // object after the slot has changed.
    auto previous = std::exchange(slot, list);
    objectListDidLeave(*previous);
    objectListDidJoin(*list);
}

BVObjectList* BVOverviewModel::objectListForSection(int64_t section) const
{
    return section >= 0 && section < countSections() ? objectLists_[size_t(section)].get()
                                                     : nullptr;
}

int64_t BVOverviewModel::countAllObjects() const
{
    int64_t count = 0;
    for (const auto& list : objectLists_)
        count += list->count();
    return count;
}

std::optional<BVIndexPath> BVOverviewModel::indexPathForObjectWithId(int64_t objectId) const
{
    for (int64_t section = 0; section < countSections(); ++section) {
        const int64_t row = objectLists_[size_t(section)]->indexForObjectId(objectId);
        if (row >= 0)
            return BVIndexPath(section, row);
    }
    return std::nullopt;
}

void BVOverviewModel::insertPlaceholderObjectAtIndexPath(const BVIndexPath& path)
{
    BVObjectList* list = objectListForSection(path.section());
    // A row equal to the count is allowed and appends.
    if (!list || path.row() < 0 || path.row() > list->count())
        return;
    // Id 0 stands for the unsaved row. didInsertObject and didUpdateObject ignore objects with id
    // 0, so they never mistake this row for a stored object.
    list->insertObjectId(0, path.row());
    if (delegate_)
        delegate_->didInsertRowsAtIndexPaths(*this, {path}, false);
}

bool BVOverviewModel::accepts(const EXPersistentObject& object) const
{
    // Requiring a delegate here is what lets the methods behind this check use delegate_ without
    // testing it. Without a delegate, object changes leave the lists untouched.
    return delegate_ && objectIsKindOfValidClass(object);
}

void BVOverviewModel::didInsertObject(const EXPersistentObject& object)
{
    if (accepts(object) && object.oid() != 0)
        insertObject(object);
}

void BVOverviewModel::didUpdateObject(const EXPersistentObject& object)
{
    if (!accepts(object) || object.oid() == 0)
        return;
    const auto current = indexPathForObjectWithId(object.oid());
    if (!current) {
        // An object not listed so far may belong here after its change, such as a task that got a
        // matching status; insertObject decides.
        insertObject(object);
        return;
    }
    const auto target = targetIndexPathForObject(object, *current);
    if (!target) {
        deleteObject(object);
        return;
    }
    BVObjectList* targetList = objectListForSection(target->section());
    if (!targetList)
        return;
    // The position is unchanged, but the content may differ, so the row is still reloaded.
    if (*target == *current) {
        delegate_->didReloadRowsAtIndexPaths(*this, {*target}, true);
        return;
    }
    BVObjectList* currentList = objectListForSection(current->section());
    if (currentList == targetList)
        currentList->moveObjectIdAtIndex(current->row(), target->row());
    else
        currentList->moveObjectIdAtIndexToTargetList(current->row(), *targetList, target->row());
    // The move is reported with the old and the new path, then the row is reloaded at its new
    // place because its content may have changed as well.
    delegate_->didMoveRowAtIndexPath(*this, *current, *target, true);
    delegate_->didReloadRowsAtIndexPaths(*this, {*target}, false);
}

void BVOverviewModel::didDeleteObject(const EXPersistentObject& object)
{
    if (accepts(object))
        deleteObject(object);
}

void BVOverviewModel::insertObject(const EXPersistentObject& object)
{
    // A repeated insert notice for a listed object is ignored, so an id is not added twice.
    if (indexPathForObjectWithId(object.oid()))
        return;
    const auto target = targetIndexPathForObject(object);
    if (!target)
        return;
    BVObjectList* list = objectListForSection(target->section());
    if (!list || target->row() < 0 || target->row() > list->count())
        return;
    list->insertObjectId(object.oid(), target->row());
    // The empty-view indicator is taken away before the new row is announced.
    if (delegate_->isEmptyViewIndicatorVisibleForModel(*this))
        delegate_->didToggleEmptyViewIndicatorForModel(*this);
    delegate_->didInsertRowsAtIndexPaths(*this, {*target}, true);
}

void BVOverviewModel::deleteObject(const EXPersistentObject& object)
{
    const auto path = indexPathForObjectWithId(object.oid());
    if (!path)
        return;
    BVObjectList* list = objectListForSection(path->section());
    if (!list)
        return;
    list->removeObjectIdAtIndex(path->row());
    // The path was found before the removal and names the row the view still shows.
    delegate_->didDeleteRowsAtIndexPaths(*this, {*path}, true);
}
