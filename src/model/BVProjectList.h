// BVProjectList: the rows of a project list, one record each (project id, id of its next task
// or 0). Projects load when a row is asked for. Indexes are checked: outside the list reads
// answer 0, -1 or null and writes do nothing.
#pragma once

#include "model/BVObjectList.h"
#include "model/BVOidRecord.h"

#include <vector>

class BVProject;
class BVTask;

class BVProjectList : public BVObjectList {
public:
    BVProjectList() = default;
    explicit BVProjectList(std::vector<BVOidRecord> records) : records_(std::move(records)) {}

    void addProjectId(int64_t projectId, int64_t nextTaskId);
    // Inserts at 0..count(); any other index changes nothing and answers false.
    bool insertProjectId(int64_t projectId, int64_t nextTaskId, int64_t index);
    void removeProjectIdAtIndex(int64_t index);
    void moveProjectIdAtIndex(int64_t from, int64_t to);
    int64_t projectIdAtIndex(int64_t index) const;
    std::shared_ptr<BVProject> projectAtIndex(int64_t index) const;
    std::shared_ptr<BVTask> nextTaskAtIndex(int64_t index) const;
    int64_t indexForProjectId(int64_t projectId) const;
    // The first row whose project sorts after `project` (equal positions go after).
    int64_t targetIndexForProject(const BVProject& project) const;
    const std::vector<BVOidRecord>& records() const { return records_; }

    void addObjectId(int64_t id) override { addProjectId(id, 0); }
    bool insertObjectId(int64_t id, int64_t index) override
    {
        return insertProjectId(id, 0, index);
    }
    void removeObjectIdAtIndex(int64_t index) override { removeProjectIdAtIndex(index); }
    void moveObjectIdAtIndex(int64_t from, int64_t to) override { moveProjectIdAtIndex(from, to); }
    int64_t count() const override { return int64_t(records_.size()); }
    int64_t objectIdAtIndex(int64_t index) const override { return projectIdAtIndex(index); }
    std::shared_ptr<EXPersistentObject> objectAtIndex(int64_t index) override;
    int64_t indexForObjectId(int64_t id) const override { return indexForProjectId(id); }

private:
    bool contains(int64_t index) const { return index >= 0 && index < count(); }
    std::vector<BVOidRecord> records_;
};
