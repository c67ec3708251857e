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
    // Each composite index's name with the statement that makes it, in the same order.
    struct NamedIndexStatement {
        QString name;
        QString statement;
    };
    static std::vector<NamedIndexStatement> namedCompositeIndexStatements();
    // Composite indexes of earlier builds that the current list no longer has: a database
    // opened with them drops them, so that its writes keep no index the lists do not read.
    static QStringList retiredCompositeIndexNames();

    // The main sequence of a project: its tasks with a position above 0 and status 2 to 5.
    // The id (or master id) just before `sequence`; 0 for none or a position of 0 or less.
    int64_t previousIdForSequence(EXBroker& broker, int64_t sequence, int64_t projectId) const;
    int64_t previousMasterIdForSequence(EXBroker& broker, int64_t sequence,
                                        int64_t projectId) const;
    // The same answers for a run asking before many places (a sync sending new tasks): each
    // project's main order is read once and kept, with the master ids the run stores meanwhile
    // (masterIdStored), instead of one look-up per place. It holds only while nothing else
    // writes tasks: keepUnlessOthersWrote, at the start of each transaction, forgets it when
    // another connection has committed since.
    class MainOrderMemo {
    public:
        bool keepUnlessOthersWrote(EXBroker& broker);
        void masterIdStored(int64_t oid, int64_t masterId);
        void forget();
        // The master id the memo holds for a task of a kept order; 0 for any other.
        int64_t masterIdOf(int64_t oid) const;

    private:
        friend class BVTaskDescriptor;
        struct Row {
            int64_t sequence, status, oid;
        };
        struct Order {
            std::vector<Row> rows; // by position, then status
            // False when two rows of one status share a position (which of them the look-up
            // finds is the index's choice) or a position is not a whole number: such a project
            // is looked up as without the memo.
            bool kept = true;
        };
        struct Rows; // one project's as read, until held
        std::optional<int64_t> dataVersion_;
        std::unordered_map<int64_t, Order> orders_;
        std::unordered_map<int64_t, int64_t> masterIdOfOid_;
    };
    int64_t previousMasterIdForSequence(EXBroker& broker, int64_t sequence, int64_t projectId,
                                        MainOrderMemo& memo) const;
    // Whether the memo answers every place of the project by itself (its order read now when
    // not held yet), no look-up needing what is stored meanwhile: a run may then ask for the
    // places of a batch before it stores the batch's master ids, telling masterIdStored each
    // in the order it would store them.
    bool mainOrderKept(EXBroker& broker, int64_t projectId, MainOrderMemo& memo) const;
    // Reads the main orders of `projects` ahead of mainOrderKept, all of them in one pass over
    // the tasks when many are not held yet (a batch of a first run spreads over as many projects
    // as it has tasks: one by one, each project's rows are reached through the index, row by
    // row); else leaves them to mainOrderKept. False when the pass fails.
    bool readMainOrders(EXBroker& broker, const std::vector<int64_t>& projects,
                        MainOrderMemo& memo) const;
    // The task just before `sequence` in a project's main order as the memo holds it: its id,
    // nullopt for none or a position of 0 or less. Only for a project mainOrderKept answered
    // true for.
    std::optional<int64_t> previousOidInMainOrder(int64_t sequence, int64_t projectId,
                                   const MainOrderMemo& memo) const;
    // Changes whenever another connection commits; this connection's own commits leave it.
    std::optional<int64_t> dataVersion(EXBroker& broker) const;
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
    bool readMainOrder(EXBroker& broker, int64_t projectId, MainOrderMemo& memo) const;
};
