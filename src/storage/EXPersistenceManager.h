// EXPersistenceManager: the class-level persistence engine behind every broker: the registry of
// descriptors and the SQL generated from them (tables, indexes, full-text tables, upgrades), the
// process-wide transaction lock, and insert, update, delete and load of stored objects with the
// optional object cache. All state is process-wide; the registry, prefix and schema broker are
// set up on the main thread before brokers on other threads use them.
#pragma once

#include "storage/EXBroker.h"
#include "storage/EXLocator.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EXPersistenceManagerDelegate;
class EXPersistentObject;
class EXPersistentObjectDescriptor;
class EXStatement;

class EXPersistenceManager {
public:
    // Statement-cache keys of the engine, per descriptor tag. Keys 7 to 9 are filed under the
    // base descriptor (tag 0) and therefore prepared afresh for every transaction.
    enum StatementKey {
        KeyInsert = 1,
        KeyTouchCreated = 2,
        KeyUpdate = 3,
        KeyDelete = 4,
        KeyLoad = 6,
        KeyBegin = 7,
        KeyRollback = 8,
        KeyCommit = 9,
        KeyMasterId = 10,
        KeyFullTextInsert = 11,
        KeyFullTextUpdate = 12,
        KeyFullTextDelete = 13,
        KeyTouchDeleted = 16,
        KeyDeletedInOrder = 17,
        KeyDeletedMasterIds = 18,
        // Above the keys entity code files under the same tags.
        KeySaveMasterId = 900,
        KeyInsertOwnMaster = 901,
        KeyNextOid = 902,
    };

    // ---- Schema ----------------------------------------------------------------------------
    // The prefix of every table, column, index and full-text name; "et_" until set.
    static void setSchemaPrefix(const QString& prefix);
    static QString schemaPrefix();
    // The broker every schema statement runs on; may be null (schema operations then fail).
    static void setSchemaBroker(std::shared_ptr<EXBroker> broker);
    static std::shared_ptr<EXBroker> schemaBroker();
    // Off until the application turns it on: no full-text table is then created or written.
    static void setFullTextIndexingEnabled(bool enabled);
    static bool fullTextIndexingEnabled();

    // Registers a descriptor (process lifetime) at the end of the list and under its name.
    static void addObjectDescriptor(const EXPersistentObjectDescriptor& descriptor);
    static int countObjectDescriptors();
    static const EXPersistentObjectDescriptor* objectDescriptorAtIndex(int index);
    static const EXPersistentObjectDescriptor* objectDescriptorForName(const QString& name);

    static QString sqlFullTextTableForDescriptor(const EXPersistentObjectDescriptor& descriptor);
    static QString sqlFullTextFieldForName(const QString& name,
                                           const EXPersistentObjectDescriptor& descriptor);
    static QString sqlSelectAllFieldsOfDescriptor(const EXPersistentObjectDescriptor& descriptor);
    static QString sqlInsertIntoFieldsOfDescriptor(const EXPersistentObjectDescriptor& descriptor,
                                                   bool includeOid);
    static QString sqlInsertIntoFullTextIndexedFieldsOfDescriptor(
        const EXPersistentObjectDescriptor& descriptor);
    static QString sqlUpdateFullTextIndexedFieldsOfDescriptor(
        const EXPersistentObjectDescriptor& descriptor);

    // Table, indexes and full-text table of one descriptor; a null suffix means none.
    static bool createSchemaPart(const EXPersistentObjectDescriptor& descriptor,
                                 const QString& temporarySuffix = QString());
    // Creates the part unless its table already exists (then true, nothing changed).
    static bool createSchemaPartIfMissing(const EXPersistentObjectDescriptor& descriptor);
    // Creates the indexes of the descriptor's indexed fields that do not exist yet.
    static bool createIndexesForSchemaPart(const EXPersistentObjectDescriptor& descriptor);
    static bool dropSchemaPart(const EXPersistentObjectDescriptor& descriptor,
                               const QString& temporarySuffix = QString());
    // False, doing nothing, when both suffixes are null or equal.
    static bool renameSchemaPart(const EXPersistentObjectDescriptor& descriptor,
                                 const QString& fromSuffix, const QString& toSuffix);
    static bool resetAutoIncrementForSchemaPart(const EXPersistentObjectDescriptor& descriptor,
                                                const QString& temporarySuffix = QString());

    // Batch copy primitives. Rows are lists with one value per field in field order (an invalid
    // QVariant for absent values). `statement` is the caller's, prepared on first use. Only the
    // descriptor's fields named in `columns` take part when it is given (renewals of tables that
    // lack later columns). Read answers nullopt on failure; write answers the rows written or -1.
    static std::optional<QList<QVariantList>> selectRowsFromSchemaPart(
        const EXPersistentObjectDescriptor& descriptor, const QString& temporarySuffix,
        int64_t fromOid, int64_t batchSize, EXStatement* statement,
        const std::optional<QStringList>& columns = std::nullopt);
    static int64_t insertBatchIntoSchemaPart(
        const EXPersistentObjectDescriptor& descriptor, const QString& temporarySuffix,
        const QList<QVariantList>& rows, EXStatement* statement,
        const std::optional<QStringList>& columns = std::nullopt);
    // Copies every row (with its oid) of the columns the two tables share, 100 rows at a time.
    static bool copySchemaPartData(const EXPersistentObjectDescriptor& descriptor,
                                   const QString& fromSuffix, const QString& toSuffix);

    // Whole-schema operations over the registered descriptors (dropping in reverse order).
    static bool createSchemaWithTemporarySuffix(const QString& suffix);
    static bool createSchema() { return createSchemaWithTemporarySuffix(QString()); }
    static bool dropSchemaWithTemporarySuffix(const QString& suffix);
    static bool dropSchema() { return dropSchemaWithTemporarySuffix(QString()); }
    static bool renameSchemaFromTemporarySuffix(const QString& fromSuffix,
                                                const QString& toSuffix);
    static bool copySchemaDataFromTemporarySuffix(const QString& fromSuffix,
                                                  const QString& toSuffix);
    // Rebuilds every table under its current definition, keeping rows and ids. Tables left by
    // an interrupted renewal are recovered or dropped first, so it can simply run again.
    static bool renewSchema();
    static bool upgradeSchemaFromVersion(int64_t version);

    // Idempotent helpers for upgrade steps, on the schema broker.
    static bool tableExists(const QString& table);
    static QStringList columnNamesOfTable(const QString& table); // empty when it has none
    // Runs "ALTER TABLE <table> ADD COLUMN <column> <type>" unless the column exists.
    static bool addColumn(const QString& table, const QString& column, const QString& type);
    // Runs one schema statement on the schema broker, logging it as "SQL: ...".
    static bool executeSchemaStatement(const QString& sql);
    // Runs upgrade statements in order, each as a new statement of `broker`, so that a step can
    // run on a table that is already past it: an "ALTER TABLE t ADD COLUMN c ..." whose column
    // exists is skipped, and a later "UPDATE t SET ..." (without WHERE) that fills only such
    // columns fills just the rows where they are all NULL. Stops at the first failure (false).
    static bool runUpgradeStatements(EXBroker& broker, const QStringList& statements);
    static QStringList columnNamesOfTable(EXBroker& broker, const QString& table);

    // ---- Query builders for entity code ----------------------------------------------------
    // "SELECT s FROM f WHERE w ORDER BY o"; a null `from` means the descriptor's table.
    static QString sqlQueryForDescriptor(const EXPersistentObjectDescriptor& descriptor,
                                         const QString& select, const QString& from,
                                         const QString& where, const QString& orderBy);
    static std::shared_ptr<EXStatement> createQueryStatementForDescriptor(
        EXBroker& broker, const EXPersistentObjectDescriptor& descriptor, const QString& select,
        const QString& from, const QString& where, const QString& orderBy);
    static std::shared_ptr<EXStatement> queryStatementForDescriptor(
        EXBroker& broker, const EXPersistentObjectDescriptor& descriptor, int key,
        const QString& select, const QString& from, const QString& where, const QString& orderBy);
    static std::shared_ptr<EXStatement> statementForDescriptor(
        EXBroker& broker, const EXPersistentObjectDescriptor& descriptor, int key,
        const QString& sql);
    static std::shared_ptr<EXStatement> updateStatementForDescriptor(
        EXBroker& broker, const EXPersistentObjectDescriptor& descriptor, int key,
        const QString& set, const QString& where);
    static std::shared_ptr<EXStatement> deleteStatementForDescriptor(
        EXBroker& broker, const EXPersistentObjectDescriptor& descriptor, int key,
        const QString& where);
    // The cached statement under (tag, key), or one prepared from `makeSql()` and filed; the SQL
    // is only built on a cache miss. Null when the prepare fails.
    template <typename MakeSql>
    static std::shared_ptr<EXStatement> cachedStatement(
        EXBroker& broker, const EXPersistentObjectDescriptor& descriptor, int key,
        MakeSql&& makeSql)
    {
        if (auto cached = broker.cachedStatementForDescriptor(descriptor, key))
            return cached;
        return prepareAndCache(broker, descriptor, key, makeSql());
    }

    // ---- Transactions (called by brokers) --------------------------------------------------
    // Waits until no other SQL transaction is open in the process, then BEGIN IMMEDIATE.
    static bool beginTransactionForBroker(EXBroker& broker);
    // COMMIT; when it fails the transaction is rolled back so that the connection is back in
    // autocommit mode. Ignored (false) when `broker` holds no open SQL transaction.
    static bool commitTransactionForBroker(EXBroker& broker);
    static void rollbackTransactionForBroker(EXBroker& broker);
    // Whether an SQL transaction is open in the process.
    static bool transactionOpen();
    // Whether a begin on another broker waits for the open transaction to end: a sync run that
    // keeps one transaction over several batches commits as soon as someone does.
    static bool transactionBeginsWaiting();
    // How many begins on other threads wait for the open transaction to end; for tests that
    // order threads by it.
    static int waitingTransactionBeginsForTesting();
    // Tests only: runs `hook` on the committing thread right after a successful outermost
    // commit has released the process-wide transaction lock (null removes it). Set it while no
    // transaction runs.
    static void setAfterCommitHookForTesting(std::function<void(const EXBroker&)> hook);

    // ---- Objects ---------------------------------------------------------------------------
    // Below 1 removes the cache (size 0); otherwise a new empty cache of that size.
    static void setCacheSize(int64_t size);
    static int64_t cacheSize();
    static void clearCache();

    // The brokers' object operations, with the sync bookkeeping of the syncing machinery.
    static bool persistObject(EXBroker& broker, EXPersistentObject& object,
                              bool asOwnMaster = false);
    static bool saveObject(EXBroker& broker, EXPersistentObject& object);
    // saveMasterIdOfObject (below) with the bookkeeping of a save.
    static bool saveMasterId(EXBroker& broker, EXPersistentObject& object);
    static bool deleteObject(EXBroker& broker, EXPersistentObject& object, bool supportSyncing);
    static bool addObjectToFullTextIndex(EXBroker& broker, EXPersistentObject& object);
    static bool addObjectToFullTextIndex(EXBroker& broker, EXPersistentObject& object,
                                         int64_t oid);
    static std::shared_ptr<EXPersistentObject> loadObjectForDescriptor(
        EXBroker& broker, const EXPersistentObjectDescriptor& descriptor, int64_t oid);
    // At most 100 ids in one query; more answer nullopt after logging the limit.
    static std::optional<EXObjectList> bulkLoadObjectsForDescriptor(
        EXBroker& broker, const EXPersistentObjectDescriptor& descriptor,
        const std::vector<int64_t>& oids);
    // Any number of ids, 100 per query.
    static std::optional<EXObjectList> loadObjectsForDescriptor(
        EXBroker& broker, const EXPersistentObjectDescriptor& descriptor,
        const std::vector<int64_t>& oids);

    // The same operations without sync bookkeeping (recording and scheduling): persist answers
    // the new oid or 0.
    // With `asOwnMaster` a synced object is inserted as its own master: its row gets the id
    // the table would give it (never a deleted row's) and that id as its master id, in one
    // write; refused for an object that is not synced.
    static int64_t rawPersistObject(EXBroker& broker, EXPersistentObject& object,
                                    bool asOwnMaster = false);
    static bool rawSaveObject(EXBroker& broker, EXPersistentObject& object);
    static bool rawDeleteObject(EXBroker& broker, EXPersistentObject& object,
                                bool supportSyncing);
    // The master id stored in the object's row (0 when none or not a synced object).
    static int64_t loadMasterIdForObject(EXBroker& broker, const EXPersistentObject& object);
    // Saves a synced object whose values, but for its master id, are those of its stored row
    // (just persisted or loaded): what a save would store, written as the master id and the
    // change times only, so that the other columns, their indexes and the full-text row are not
    // rewritten. Stamps as a save does (modifiedLocally now; modified now when the broker
    // maintains it or it has none); asks no veto hook. False for an object that is not a stored
    // synced object, or when the row is gone.
    static bool saveMasterIdOfObject(EXBroker& broker, EXPersistentObject& object);

    // ---- Brokers, recording of user changes during a sync, automatic sync -----------------
    // A user broker on the factory's main session; null when the database is closed.
    static std::shared_ptr<EXBroker> createBroker();
    // A non-syncing broker on a session of its own; null when it cannot be opened.
    static std::shared_ptr<EXBroker> createBackgroundBroker();
    // The one syncing broker, on a session of its own; null while another exists. While it
    // exists, committed user changes to synced objects are recorded, and replayed (re-stamped)
    // when it closes.
    static std::shared_ptr<EXBroker> createSyncingBroker();

    // The delegate that starts sync runs (held strongly; null clears it).
    static void setDelegate(std::shared_ptr<EXPersistenceManagerDelegate> delegate);
    static std::shared_ptr<EXPersistenceManagerDelegate> delegate();
    static void setAutoSynchronizeRepository(bool flag);
    static bool autoSynchronizeRepository();
    // Seconds between periodic sync requests (300 unless set).
    static void setAutoSyncingInterval(double seconds);
    static double autoSyncingInterval();
    // Seconds from the last change to the deferred sync request (10 unless set).
    static void setDeferredSynchronizationDelay(double seconds);
    static double deferredSynchronizationDelay();
    // The periodic timer runs on the calling thread's event loop; nothing starts without a
    // delegate.
    static void startPeriodicAutoSyncing();
    static void startPeriodicAutoSyncingOnMainThread();
    static void stopPeriodicAutoSyncing();
    static bool periodicAutoSyncingStarted();
    static void pauseAutoSyncingScheduler();
    static void resumeAutoSyncingScheduler();
    static void resumeAutoSyncingSchedulerOnMainThread();
    static bool autoSyncingSchedulerPaused();
    // With the auto-sync switch on: asks the delegate for a sync a delay after the last call.
    static void scheduleDeferredSynchronization();
    static void cancelDeferredSynchronization();
    static void scheduleImmediateSynchronization();
    // Re-stamping steps of the replay (also usable by sync code).
    static bool touchObjectCreated(EXBroker& broker, EXPersistentObject& object);
    static bool touchDeletedForSyncedObject(EXBroker& broker, const EXPersistentObject& object);

    // Forgets descriptors, prefix, schema broker, full-text switch, cache and the sync state
    // (delegate, switches, scheduler, work already queued for the main thread) (tests only).
    static void resetForTesting();

    // Called by a broker's close before its session closes.
    static void brokerDidClose(EXBroker& broker);

private:
    // At a successful commit, before the transaction lock is released: records a user broker's
    // staged changes while a sync runs; true when automatic sync should be scheduled instead.
    static bool recordStagedChanges(EXBroker& broker);
    // After a successful commit: hands a syncing broker's logged objects to the delegate, or
    // schedules automatic sync. After a rollback the staged changes are dropped.
    static void didCommitTransactionForBroker(EXBroker& broker, bool scheduleSync);
    static void didRollbackTransactionForBroker(EXBroker& broker);
    // Records a successful user write of a synced object, or schedules automatic sync.
    static void recordChange(EXBroker& broker, EXPersistentObject& object, int kind);
    // Writes the deletion record of a deleted synced object (nothing when it never synced).
    static bool persistDeletedForSyncedObject(EXBroker& broker, const EXPersistentObject& object);
    static bool isDeletionRecord(const EXPersistentObject& object);
    static std::shared_ptr<EXStatement> prepareAndCache(
        EXBroker& broker, const EXPersistentObjectDescriptor& descriptor, int key,
        const QString& sql);
};
