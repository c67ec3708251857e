// BVOrderedPlacement: the rules projects and categories share: one manual ordering over the
// whole table (a new object takes the next free position), unique names, and placement directly
// behind another object, which moves every object from that position on up by one.
#pragma once

#include "model/BVBrivantaObjectDescriptor.h"
#include "storage/EXBroker.h"
#include "storage/EXStatement.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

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

    // Moves each (id, predecessor id) in turn as writeBehind with a loaded predecessor does,
    // without rewriting the later positions at every move: each position is read once and the
    // gaps are opened in memory. Every moved object is saved at its move, as it would be (the
    // same checks, the same values), and the rows a gap shifted are written once at the end,
    // those whose position then differs from the stored one. Nullopt when an object to move
    // is missing or a save fails: the caller rolls back and moves them one at a time, which
    // stops at that row. `load(broker, id)` loads an object of T.
    template <typename Load>
    static std::optional<bool> moveAllBehind(
        EXBroker& broker, const BVBrivantaObjectDescriptor& descriptor,
        const std::vector<std::pair<int64_t, int64_t>>& moves, Load&& load)
    {
        // Filed apart from the other statements of the descriptor.
        constexpr int kKeyAllPositions = 2400;
        auto read = broker.statementForDescriptor(
            descriptor, kKeyAllPositions,
            QStringLiteral("SELECT bv_oid, bv_sequence FROM ") + descriptor.tableName());
        if (!read)
            return false;
        struct Position {
            int64_t now = 0; // as the moves so far leave it
            int64_t stored = 0; // in the table
        };
        std::unordered_map<int64_t, Position> positions;
        if (!read->executeForEachRow([&](EXStatement& row) {
                const int64_t oid = row.readInteger();
                const int64_t sequence = row.readInteger();
                positions[oid] = {sequence, sequence};
            }))
            return false;
        for (const auto& [id, predecessorId] : moves) {
            const auto moving = positions.find(id);
            std::shared_ptr<T> object = moving != positions.end() ? load(broker, id) : nullptr;
            if (!object)
                return std::nullopt;
            // A predecessor that is not there places the object first.
            const auto before = predecessorId > 0 ? positions.find(predecessorId) : positions.end();
            const int64_t position = before != positions.end() ? before->second.now + 1 : 1;
            for (auto& [oid, place] : positions)
                if (place.now >= position)
                    ++place.now;
            object->setSequence(position);
            if (!broker.saveObject(*object))
                return std::nullopt;
            moving->second = {position, position};
        }
        std::vector<std::pair<int64_t, int64_t>> shifts;
        for (const auto& [oid, place] : positions)
            shifts.emplace_back(oid, place.now - place.stored);
        return descriptor.shiftSequencesForIds(
            broker, std::move(shifts), BVBrivantaObjectDescriptor::ShiftStamp::None, QDateTime());
    }
};
