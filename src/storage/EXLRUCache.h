// EXLRUCache: the engine's optional object cache: a fixed number of object copies by locator,
// least recently used dropped first. Guarded by a mutex, as brokers on several threads share it.
#pragma once

#include "storage/EXLocator.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

class EXPersistentObject;

class EXLRUCache {
public:
    explicit EXLRUCache(int64_t size) : size_(size) {}

    int64_t size() const { return size_; }
    // Stores a copy of `object`, dropping the least recently used item when full.
    void addObject(const EXPersistentObject& object, const EXLocator& key);
    // A copy of the stored object (which becomes the most recently used), or null.
    std::shared_ptr<EXPersistentObject> objectForKey(const EXLocator& key);
    void removeObjectWithKey(const EXLocator& key);

private:
    struct Item {
        std::shared_ptr<EXPersistentObject> object;
        EXLocator key;
    };
    const int64_t size_;
    std::mutex mutex_;
    std::list<Item> items_; // most recently used first
    std::unordered_map<EXLocator, std::list<Item>::iterator> itemsByKey_;
};
