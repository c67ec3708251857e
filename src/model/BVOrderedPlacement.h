// BVOrderedPlacement: the rules projects and categories share: one manual ordering over the
// whole table (a new object takes the next free position), unique names, and placement directly
// behind another object, which moves every object from that position on up by one.
#pragma once

#include "model/BVBrivantaObjectDescriptor.h"
#include "storage/EXBroker.h"

#include <memory>

// T provides the class operations maxSequenceWithBroker, getIdForName, and the instance
// accessors name, sequence, setSequence, oid and descriptor.
template <typename T>
struct BVOrderedPlacement {
    // Gives an object without a position the next free one; false when the maximum is unknown.
    static bool maintainSequence(T& object, EXBroker& broker)
    {
        if (object.sequence() != 0)
            return true;
        const int64_t max = T::maxSequenceWithBroker(broker);
        if (max < 0)
            return false;
        object.setSequence(max + 1);
        return true;
    }

    static bool nameIsUnique(const T& object, EXBroker& broker)
    {
        const int64_t id = T::getIdForName(broker, object.name());
        return id == 0 || id == object.oid();
    }

    // The position behind `predecessor` (first when null), with room made for it.
    static bool placeBehind(T& object, EXBroker& broker, const std::shared_ptr<T>& predecessor)
    {
        const int64_t position = predecessor ? predecessor->sequence() + 1 : 1;
        object.setSequence(position);
        return static_cast<const BVBrivantaObjectDescriptor&>(object.descriptor())
            .insertGap(broker, 1, position);
    }

    // Placed behind `predecessor` (an id below 0 keeps the position), then persisted or saved.
    static bool writeBehind(T& object, EXBroker& broker, int64_t id,
                            const std::shared_ptr<T>& predecessor, bool persist)
    {
        if (id >= 0 && !placeBehind(object, broker, predecessor))
            return false;
        return persist ? broker.persistObject(object) : broker.saveObject(object);
    }
};
