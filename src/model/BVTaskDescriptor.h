// BVTaskDescriptor: the task table `bv_task` (tag 3) with its full-text table, the upgrade steps
// from every older schema version to 14, and the per-project main-sequence queries sync uses.
#pragma once

#include "model/BVBrivantaObjectDescriptor.h"

class BVTaskDescriptor : public BVBrivantaObjectDescriptor {
public:
    static constexpr int64_t kTag = 3;

    BVTaskDescriptor();
    std::shared_ptr<EXPersistentObject> createTransient() const override;
    bool upgradeSchemaPartFromVersion(EXBroker& broker, int64_t version) const override;

    // The index statements of the single columns, in order (also used by the upgrades).
    static QStringList indexStatements();
    // The composite indexes (name, fields, partial condition) and their statements, which the
    // upgrade to the current version also creates.
    static std::vector<CompositeIndex> compositeIndexList();
    static QStringList compositeIndexStatements();

    // The main sequence of a project: its tasks with a position above 0 and status 2 to 5.
    // The id (or master id) just before `sequence`; 0 for none or a position of 0 or less.
    int64_t previousIdForSequence(EXBroker& broker, int64_t sequence, int64_t projectId) const;
    int64_t previousMasterIdForSequence(EXBroker& broker, int64_t sequence,
                                        int64_t projectId) const;
    // Rows (id or master id, sequence) by position then creation.
    std::optional<EXResultSet> listAllIdsInMainSequenceWithProjectId(EXBroker& broker,
                                                                     int64_t projectId) const;
    std::optional<EXResultSet> listAllMasterIdsInMainSequenceWithProjectId(
        EXBroker& broker, int64_t projectId) const;
    std::optional<IdMap> mapMasterIdsToMainSequenceWithProjectId(EXBroker& broker,
                                                                 int64_t projectId) const;
    std::optional<EXResultSet> normalizeMainSequenceWithProjectId(EXBroker& broker,
                                                                  int64_t projectId) const;
    std::optional<EXResultSet> normalizeMainSequenceOfMasterIdsWithProjectId(
        EXBroker& broker, int64_t projectId) const;

private:
    int64_t previousInMainSequence(EXBroker& broker, int key, const char* column,
                                   int64_t sequence, int64_t projectId) const;
    std::optional<EXResultSet> listMainSequence(EXBroker& broker, int key, const char* column,
                                                int64_t projectId) const;
};
