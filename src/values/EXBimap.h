// EXBimap: a two-way map between keys and objects (enumeration values and their names), kept as
// two hashes that always hold the same pairs in opposite directions.
#pragma once

#include <QHash>

#include <optional>

// Key and Object need qHash and ==. setObject replaces any pair that held the key or the object,
// in both directions, so a lookup never answers a stale partner.
template <typename Key, typename Object>
class EXBimap {
public:
    qsizetype count() const { return keyMap_.size(); }

    std::optional<Object> objectForKey(const Key& key) const
    {
        const auto found = keyMap_.constFind(key);
        return found == keyMap_.constEnd() ? std::nullopt : std::optional<Object>(*found);
    }

    std::optional<Key> keyForObject(const Object& object) const
    {
        const auto found = objectMap_.constFind(object);
        return found == objectMap_.constEnd() ? std::nullopt : std::optional<Key>(*found);
    }

    void setObject(const Object& object, const Key& key)
    {
        removeObjectForKey(key);
        const auto previousKey = objectMap_.constFind(object);
        if (previousKey != objectMap_.constEnd())
            keyMap_.remove(*previousKey);
        keyMap_.insert(key, object);
        objectMap_.insert(object, key);
    }

    void removeObjectForKey(const Key& key)
    {
        const auto found = keyMap_.constFind(key);
        if (found == keyMap_.constEnd())
            return;
        objectMap_.remove(*found);
        keyMap_.erase(found);
    }

    void removeAllObjects()
    {
        keyMap_.clear();
        objectMap_.clear();
    }

private:
    QHash<Key, Object> keyMap_;
    QHash<Object, Key> objectMap_;
};
