// EXBroker: one unit of work on one database session: nested transactions (only the outermost
// reaches SQL, and only one SQL transaction is open at a time in the whole process), a cache of
// prepared statements per stored class, and optionally a log of the objects written inside the
// current transaction. A broker is used on one thread only.
#pragma once

#include "core/Error.h"
#include "storage/NXSession.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class EXPersistentObject;
class EXPersistentObjectDescriptor;
class EXStatement;

using EXObjectList = std::vector<std::shared_ptr<EXPersistentObject>>;

class EXBroker {
public:
    // A user broker: not syncing, stamps created/modified itself, keeps no transaction log.
    explicit EXBroker(std::shared_ptr<NXSession> session);
    // A syncing broker (syncing true) keeps peers' times and logs its transactions.
    EXBroker(std::shared_ptr<NXSession> session, bool syncing);
    ~EXBroker();
    EXBroker(const EXBroker&) = delete;
    EXBroker& operator=(const EXBroker&) = delete;

    // Nested transactions: only the outermost begin, commit and rollback reach the database; an
    // inner rollback undoes nothing by itself. A failed outermost begin leaves depth 0. Commit
    // or rollback without an open transaction is logged and ignored (commit answers false).
    bool beginTransaction();
    bool commitTransaction();
    void rollbackTransaction();
    int64_t transactionCount() const { return transactionCount_; }

    // Object operations (see EXPersistenceManager); true on success.
    bool persistObject(EXPersistentObject& object);
    // Persists a synced object as its own master (the server's side of a sync): its master id
    // is its new id, written with the insert (see EXPersistenceManager::rawPersistObject).
    bool persistObjectAsOwnMaster(EXPersistentObject& object);
    bool saveObject(EXPersistentObject& object);
    // A save of a synced object that only gained its master id since it was persisted or
    // loaded: writes the master id and change times alone (see
    // EXPersistenceManager::saveMasterIdOfObject), logged like a save.
    bool saveMasterId(EXPersistentObject& object);
    bool deleteObject(EXPersistentObject& object) { return deleteObject(object, true); }
    // `supportSyncing` false writes no deletion record.
    bool deleteObject(EXPersistentObject& object, bool supportSyncing);
    bool addObjectToFullTextIndex(EXPersistentObject& object);
    std::shared_ptr<EXPersistentObject> loadObjectForDescriptor(
        const EXPersistentObjectDescriptor& descriptor, int64_t oid);
    // Objects in the order of `oids`, null where no row exists; nullopt on failure.
    std::optional<EXObjectList> loadObjectsForDescriptor(
        const EXPersistentObjectDescriptor& descriptor, const std::vector<int64_t>& oids);

    // Why the last transaction step, object operation or load answered false or null: an
    // EXStorageError (not found, failed to read, failed to write, constraint, busy, refused);
    // null after one that succeeded. Each of those operations starts by clearing it.
    const platform::Error& lastError() const { return lastError_; }
    void setLastError(platform::Error error) { lastError_ = std::move(error); }
    void clearLastError() { lastError_ = platform::Error(); }
    // Takes `statement`'s failure as the last error; false, for returning.
    bool failedWith(const EXStatement& statement);

    // A new unprepared statement on this broker's connection.
    std::shared_ptr<EXStatement> createStatement();
    // Files `statement` under (descriptor tag, key) when the tag is 1 or more; otherwise the
    // statement is not kept (the caller's reference is then the only one).
    void cacheStatement(const std::shared_ptr<EXStatement>& statement,
                        const EXPersistentObjectDescriptor& descriptor, int key);
    std::shared_ptr<EXStatement> cachedStatementForDescriptor(
        const EXPersistentObjectDescriptor& descriptor, int key) const;

    // Statement builders (see EXPersistenceManager); null when the prepare fails.
    std::shared_ptr<EXStatement> statementForDescriptor(
        const EXPersistentObjectDescriptor& descriptor, int key, const QString& sql);
    std::shared_ptr<EXStatement> updateStatementForDescriptor(
        const EXPersistentObjectDescriptor& descriptor, int key, const QString& set,
        const QString& where);
    std::shared_ptr<EXStatement> deleteStatementForDescriptor(
        const EXPersistentObjectDescriptor& descriptor, int key, const QString& where);
    std::shared_ptr<EXStatement> createQueryStatementForDescriptor(
        const EXPersistentObjectDescriptor& descriptor, const QString& select,
        const QString& from, const QString& where, const QString& orderBy);
    std::shared_ptr<EXStatement> queryStatementForDescriptor(
        const EXPersistentObjectDescriptor& descriptor, int key, const QString& select,
        const QString& from, const QString& where, const QString& orderBy);

    // Lets go of the session (after the syncing machinery has replayed the user's changes),
    // which closes when no other broker or the factory holds it; the cached statements go with
    // it. Called by the destructor.
    void close();
    bool isClosed() const { return !session_ || session_->isClosed(); }

    const std::shared_ptr<NXSession>& session() const { return session_; }
    sqlite3* connection() const { return session_ ? session_->connection() : nullptr; }
    bool syncing() const { return syncing_; }
    bool autoMaintainModified() const { return autoMaintainModified_; }
    void setAutoMaintainModified(bool flag) { autoMaintainModified_ = flag; }
    bool maintainTransactionLog() const { return maintainTransactionLog_; }
    void setMaintainTransactionLog(bool flag) { maintainTransactionLog_ = flag; }
    const EXObjectList& insertedObjectsDuringTransaction() const { return inserted_; }
    const EXObjectList& updatedObjectsDuringTransaction() const { return updated_; }
    const EXObjectList& deletedObjectsDuringTransaction() const { return deleted_; }

    // User changes to synced objects made inside the open transaction while a sync runs; they
    // are recorded for replay only when the transaction commits (kind, object copy).
    struct StagedChange {
        int kind;
        std::shared_ptr<EXPersistentObject> object;
    };
    std::vector<StagedChange>& stagedChanges() { return stagedChanges_; }

    // The id the next row of `descriptor`'s table gets, known from this broker's last insert
    // into it in the open transaction (nobody else writes until it ends); 0 when unknown.
    int64_t nextOidInTransaction(const EXPersistentObjectDescriptor& descriptor) const;
    // A row of `descriptor`'s table was inserted with `oid`, the table's highest id now.
    void noteInsertedOid(const EXPersistentObjectDescriptor& descriptor, int64_t oid);

private:
    bool persist(EXPersistentObject& object, bool asOwnMaster);
    void clearTransactionLogs();
    // A failure that left no reason gets the general one of its kind.
    void explainFailure(bool writing);
    bool logsTransaction() const { return maintainTransactionLog_ && transactionCount_ > 0; }

    std::shared_ptr<NXSession> session_;
    bool syncing_ = false;
    bool autoMaintainModified_ = true;
    bool maintainTransactionLog_ = false;
    int64_t transactionCount_ = 0;
    std::unordered_map<uint64_t, std::shared_ptr<EXStatement>> cachedStatements_;
    EXObjectList inserted_;
    EXObjectList updated_;
    EXObjectList deleted_;
    std::vector<StagedChange> stagedChanges_;
    std::unordered_map<int64_t, int64_t> nextOids_; // by descriptor tag, this transaction only
    platform::Error lastError_;
};
