// BVTask::moveAllBehind: a run of moves worked out in memory. Moving a task behind another opens
// a gap by shifting every later task of its project's main order; a peer sending its order
// moves each of its tasks in turn, so the rows of a project would be shifted once per move.
// Here each project's rows are read once, at its first move, the moves are applied to the
// copies, and only the rows whose position differs at the end are written. Of a project only
// the rows at or after the first position the call can reach are read: the ones before it
// neither move nor are moved over.
#include "model/BVTask.h"

#include "storage/EXBroker.h"
#include "storage/EXStatement.h"
#include "values/EXCalendar.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace {

// Filed after StoredPlaces's statements (1501 to 1600).
constexpr int kKeyMainOrderOfProject = 1700;

bool inMainOrder(int64_t status)
{
    return status >= 2 && status <= 5;
}

} // namespace

std::optional<bool>
BVTask::moveAllBehind(EXBroker& broker, const std::vector<std::pair<int64_t, int64_t>>& moves)
{
    // A stamping broker would also date every shifted row: left to the moves one by one.
    if (broker.autoMaintainModified())
        return std::nullopt;
    // Whether a position is shared is asked only of the tasks that move.
    IdList moved, others;
    std::unordered_set<int64_t> seen;
    for (const auto& move : moves)
        if (move.first >= 1 && seen.insert(move.first).second)
            moved.push_back(move.first);
    for (const auto& move : moves)
        if (move.second >= 1 && seen.insert(move.second).second)
            others.push_back(move.second);
    StoredPlaces stored;
    if (!stored.read(broker, moved, others))
        return false;
    struct Row {
        Place place; // as the moves so far leave it
        int64_t stored = 0; // the position in the table
        bool shared = false; // another undated task shared its position (read before any move)
        bool dueZero = false; // known once its project is read
    };
    std::unordered_map<int64_t, Row> rows;
    for (const auto& [oid, entry] : stored.places_)
        rows[oid] = {entry.first, entry.first.sequence, entry.second, false};
    // The lowest position a gap or a moved task can take in each project. A predecessor stands
    // at or after its stored position unless the call moves it too (then anywhere), a task goes
    // right behind its predecessor or first, and a moved task must be read wherever it starts,
    // since a later gap may move it on. Dated tasks take position 0, which no gap shifts. Worked
    // out at the first project read: calls whose tasks all stand in place read none.
    std::unordered_map<int64_t, int64_t> reach;
    bool reachKnown = false;
    const auto workOutReach = [&] {
        const std::unordered_set<int64_t> movedIds(moved.begin(), moved.end());
        for (const auto& [id, predecessorId] : moves) {
            const auto task = id >= 1 ? rows.find(id) : rows.end();
            if (task == rows.end() || task->second.place.dated)
                continue;
            const auto before = predecessorId >= 1 ? rows.find(predecessorId) : rows.end();
            int64_t lowest = 1;
            if (before != rows.end() && !movedIds.count(predecessorId))
                lowest = before->second.stored + 1;
            lowest = std::min(lowest, task->second.stored);
            const auto [entry, added] = reach.try_emplace(task->second.place.project, lowest);
            if (!added)
                entry->second = std::min(entry->second, lowest);
        }
        reachKnown = true;
    };
    // The projects read: the ids of their main order's rows within reach, dated ones included (a
    // gap shifts them too). Only their rows change, so what was read of any other row still
    // holds.
    std::unordered_map<int64_t, std::vector<int64_t>> projects;
    const auto readProject = [&](int64_t project) {
        if (projects.count(project))
            return true;
        auto statement = broker.statementForDescriptor(
            taskDescriptor(), kKeyMainOrderOfProject,
            // The status bounds only filter ("+"): sought by project alone, the rows come from
            // the project's due index, which holds every column read here, instead of from the
            // project-and-status index and a look-up of each row in the table.
            QStringLiteral("SELECT bv_oid, bv_project_ref, bv_status, bv_sequence, bv_due, bv_due "
                           "= 0 FROM bv_task WHERE bv_project_ref = ? AND +bv_status >= 2 AND "
                           "+bv_status <= 5 AND +bv_sequence >= ?"));
        if (!statement)
            return false;
        statement->bindInteger(project);
        if (!reachKnown)
            workOutReach();
        // A project no undated move reaches (only dated tasks move in it) has nothing to shift.
        const auto lowest = reach.find(project);
        statement->bindInteger(lowest == reach.end() ? std::numeric_limits<int64_t>::max()
                                                     : lowest->second);
        std::vector<int64_t> members;
        const bool ran = statement->executeForEachRow([&](EXStatement& s) {
            Place place;
            place.oid = s.readInteger();
            place.project = s.readInteger();
            place.status = s.readInteger();
            place.sequence = s.readInteger();
            place.dated = s.readTimestamp().isValid();
            const bool dueZero = s.readInteger() != 0;
            // A row read before is as stored: nothing of this project has moved yet.
            auto& row = rows[place.oid];
            row = {place, place.sequence, false, dueZero};
            members.push_back(place.oid);
        });
        if (!ran)
            return false;
        projects.emplace(project, std::move(members));
        return true;
    };
    // Whether another undated task of the main order stands at the task's position.
    const auto shared = [&](const Row& task) {
        const auto project = projects.find(task.place.project);
        if (project == projects.end())
            return task.shared;
        return std::any_of(project->second.begin(), project->second.end(), [&](int64_t oid) {
            const Row& other = rows[oid];
            return oid != task.place.oid && other.dueZero
                && other.place.sequence == task.place.sequence;
        });
    };
    for (const auto& [id, predecessorId] : moves) {
        const auto found = id >= 1 ? rows.find(id) : rows.end();
        if (found == rows.end())
            return std::nullopt; // a missing task fails the call at its row
        // Elements keep their addresses while reading a project adds rows.
        Row& task = found->second;
        const auto known = predecessorId >= 1 ? rows.find(predecessorId) : rows.end();
        const Row* before = known != rows.end() ? &known->second : nullptr;
        if (before && placedDirectlyBehind(task.place, before->place) && !shared(task))
            continue;
        if (task.place.dated) {
            // Dated tasks stand in no order.
            if (inMainOrder(task.place.status) && !readProject(task.place.project))
                return false;
            task.place.sequence = 0;
            continue;
        }
        if (!inMainOrder(task.place.status))
            return std::nullopt;
        if (!readProject(task.place.project))
            return false;
        if (predecessorId < 1) {
            // First, without moving anyone.
            task.place.sequence = 1;
            continue;
        }
        // Behind the predecessor, wherever it stands; a missing one places the task first.
        int64_t position = 1;
        if (before) {
            if (!inMainOrder(before->place.status))
                return std::nullopt;
            position = before->place.sequence + 1;
        }
        const auto& members = projects[task.place.project];
        int64_t last = 0;
        for (const int64_t oid : members)
            last = std::max(last, rows[oid].place.sequence);
        if (last >= position) {
            for (const int64_t oid : members) {
                Place& place = rows[oid].place;
                if (place.sequence >= position)
                    ++place.sequence;
            }
        }
        task.place.sequence = position;
    }
    std::vector<std::pair<int64_t, int64_t>> shifts;
    for (const auto& [oid, row] : rows)
        if (row.place.sequence != row.stored)
            shifts.emplace_back(oid, row.place.sequence - row.stored);
    return taskDescriptor().shiftSequencesForIds(
        broker, std::move(shifts), BVBrivantaObjectDescriptor::ShiftStamp::ModifiedLocally,
        EXCalendar::now());
}
