/*
 * Keeps object copies in a recency list and an index from key to list position, changed together
 * under one mutex so that both name the same items.
 */
#include "storage/EXLRUCache.h"

#include "storage/EXPersistentObject.h"

void EXLRUCache::addObject(const EXPersistentObject& object, const EXLocator& key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (size_ < 1)
        return;
    // Removed before the capacity check, so that replacing a key in a full cache evicts no other
    // item.
    if (auto existing = itemsByKey_.find(key); existing != itemsByKey_.end()) {
        items_.erase(existing->second);
        itemsByKey_.erase(existing);
    }
    if (int64_t(items_.size()) >= size_) {
        itemsByKey_.erase(items_.back().key);
        items_.pop_back();
    }
    items_.push_front(Item{object.copy(), key});
    itemsByKey_[key] = items_.begin();
}

std::shared_ptr<EXPersistentObject> EXLRUCache::objectForKey(const EXLocator& key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = itemsByKey_.find(key);
    if (found == itemsByKey_.end())
        return nullptr;
    // Relinks the node in place, so the iterator held in the index stays valid.
    items_.splice(items_.begin(), items_, found->second);
    return found->second->object->copy();
}

void EXLRUCache::removeObjectWithKey(const EXLocator& key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto found = itemsByKey_.find(key); found != itemsByKey_.end()) {
        items_.erase(found->second);
        itemsByKey_.erase(found);
    }
}
