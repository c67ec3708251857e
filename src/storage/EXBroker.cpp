/*
 * Keeps the transaction depth, statement cache, last error and log of written objects for one
 * session, and hands the database work to EXPersistenceManager, passing itself along. Object
 * operations and loads clear the last error, call the manager and fill in a general reason if a
 * failure left none. Persists, saves and deletes that succeed also add a copy to the transaction's
 * lists when logging is on. Only the step between depth 0 and 1 reaches the manager; deeper levels
 * just count. Closing rolls back an open transaction, then releases the statements and finally the
 * session.
 */
#include "storage/EXBroker.h"

#include "core/Log.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXPersistentObject.h"
#include "storage/EXPersistentObjectDescriptor.h"
#include "storage/EXStatement.h"
#include "storage/EXStorageError.h"

namespace {

uint64_t cacheKey(int64_t tag, int key)
{
    // The tag fills the high 32 bits and the key the low 32: tag 3, key 5 gives 3 * 4294967296 + 5
    // = 12884901893. The cast to uint32_t stops a negative key from sign-extending over the tag.
    // Keys stay distinct as long as tags fit in 32 bits.
    return (uint64_t(tag) << 32) ^ uint32_t(key);
}

} // namespace

EXBroker::EXBroker(std::shared_ptr<NXSession> session) : session_(std::move(session)) {}

EXBroker::EXBroker(std::shared_ptr<NXSession> session, bool syncing)
    : session_(std::move(session)), syncing_(syncing), autoMaintainModified_(!syncing),
      maintainTransactionLog_(syncing)
{
}

EXBroker::~EXBroker()
{
    close();
}

// A statement without an error leaves lastError_ as it is, so a reason recorded earlier survives,
// or explainFailure later supplies the general one.
bool EXBroker::failedWith(const EXStatement& statement)
{
    if (!statement.lastError().isNull())
        lastError_ = statement.lastError();
    return false;
}

void EXBroker::explainFailure(bool writing)
{
    // A specific reason already set by the manager or a statement is kept.
    if (lastError_.isNull())
        lastError_ = EXStorageError::make(writing ? EXStorageError::WriteFailed
                                                  : EXStorageError::ReadFailed,
                                          QString());
}

bool EXBroker::beginTransaction()
{
    clearLastError();
    // The test sees the depth before the increment: from 1 it becomes 2 and the begin is only
    // simulated, from 0 it becomes 1 and goes on to the database. The depth is therefore already 1
    // while the manager begins the transaction.
    if (transactionCount_++ >= 1) {
        platform::log(QStringLiteral("INFO: Beginning simulated nested transaction."));
        return true;
    }
    clearTransactionLogs();
    if (!EXPersistenceManager::beginTransactionForBroker(*this)) {
        // Undoes the increment, so that a failed begin needs no matching rollback.
        transactionCount_ = 0;
        explainFailure(true);
        return false;
    }
    return true;
}

bool EXBroker::commitTransaction()
{
    clearLastError();
    if (transactionCount_ <= 0) {
        platform::log(QStringLiteral("WARNING: Commit without an open transaction ignored."));
        lastError_ = EXStorageError::make(EXStorageError::WriteFailed,
                                          QStringLiteral("No transaction is open"));
        return false;
    }
    // The test sees the depth before the decrement: 2 drops to 1 and nothing is written yet, 1
    // drops to 0 and the real commit follows.
    if (transactionCount_-- >= 2) {
        platform::log(QStringLiteral("INFO: Committing simulated nested transaction."));
        return true;
    }
    // The lists are cleared only after this call, so they are still filled while the manager
    // commits. The depth is 0 from here on even if the commit fails, and a rollback after that is
    // logged and ignored.
    const bool committed = EXPersistenceManager::commitTransactionForBroker(*this);
    clearTransactionLogs();
    if (!committed)
        explainFailure(true);
    return committed;
}

void EXBroker::rollbackTransaction()
{
    if (transactionCount_ <= 0) {
        platform::log(QStringLiteral("WARNING: Rollback without an open transaction ignored."));
        return;
    }
    // An inner rollback only lowers the depth. The outer level is not told, so if it goes on to
    // commit, the inner level's writes are committed too; a caller that wants them undone has to
    // roll back the outermost level as well.
    if (transactionCount_-- >= 2) {
        platform::log(QStringLiteral("INFO: Rolling back simulated nested transaction."));
        return;
    }
    EXPersistenceManager::rollbackTransactionForBroker(*this);
    clearTransactionLogs();
}

bool EXBroker::persistObject(EXPersistentObject& object)
{
    return persist(object, false);
}

bool EXBroker::persistObjectAsOwnMaster(EXPersistentObject& object)
{
    return persist(object, true);
}

bool EXBroker::persist(EXPersistentObject& object, bool asOwnMaster)
{
    clearLastError();
    if (!EXPersistenceManager::persistObject(*this, object, asOwnMaster)) {
        explainFailure(true);
        return false;
    }
    // Logged only after success and only inside a transaction. The list gets a copy made at this
    // moment, not the caller's own object.
    if (logsTransaction())
        inserted_.push_back(object.copy());
    return true;
}

bool EXBroker::saveObject(EXPersistentObject& object)
{
    clearLastError();
    if (!EXPersistenceManager::saveObject(*this, object)) {
        explainFailure(true);
        return false;
    }
    if (logsTransaction())
        updated_.push_back(object.copy());
    return true;
}

bool EXBroker::saveMasterId(EXPersistentObject& object)
{
    clearLastError();
    if (!EXPersistenceManager::saveMasterId(*this, object)) {
        explainFailure(true);
        return false;
    }
    // A master id save lands in the same list as a full save, so readers of the updated objects
    // cannot tell the two apart.
    if (logsTransaction())
        updated_.push_back(object.copy());
    return true;
}

bool EXBroker::deleteObject(EXPersistentObject& object, bool supportSyncing)
{
    clearLastError();
    if (!EXPersistenceManager::deleteObject(*this, object, supportSyncing)) {
        explainFailure(true);
        return false;
    }
    // The copy is taken after the manager's delete and so shows the object as that call left it.
    if (logsTransaction())
        deleted_.push_back(object.copy());
    return true;
}

bool EXBroker::addObjectToFullTextIndex(EXPersistentObject& object)
{
    clearLastError();
    if (!EXPersistenceManager::addObjectToFullTextIndex(*this, object)) {
        explainFailure(true);
        return false;
    }
    return true;
}

std::shared_ptr<EXPersistentObject> EXBroker::loadObjectForDescriptor(
    const EXPersistentObjectDescriptor& descriptor, int64_t oid)
{
    clearLastError();
    auto object = EXPersistenceManager::loadObjectForDescriptor(*this, descriptor, oid);
    // A null result always carries a reason: the manager's own if it set one, else the general
    // read failure.
    if (!object)
        explainFailure(false);
    return object;
}

std::optional<EXObjectList> EXBroker::loadObjectsForDescriptor(
    const EXPersistentObjectDescriptor& descriptor, const std::vector<int64_t>& oids)
{
    clearLastError();
    auto objects = EXPersistenceManager::loadObjectsForDescriptor(*this, descriptor, oids);
    if (!objects)
        explainFailure(false);
    return objects;
}

std::shared_ptr<EXStatement> EXBroker::createStatement()
{
    return std::make_shared<EXStatement>(connection());
}

void EXBroker::cacheStatement(const std::shared_ptr<EXStatement>& statement,
                              const EXPersistentObjectDescriptor& descriptor, int key)
{
    // A second statement under the same tag and key replaces the first in the cache; anyone still
    // holding the first keeps it alive through the shared pointer.
    if (descriptor.tag() >= 1)
        cachedStatements_[cacheKey(descriptor.tag(), key)] = statement;
}

std::shared_ptr<EXStatement> EXBroker::cachedStatementForDescriptor(
    const EXPersistentObjectDescriptor& descriptor, int key) const
{
    if (descriptor.tag() < 1)
        return nullptr;
    const auto found = cachedStatements_.find(cacheKey(descriptor.tag(), key));
    return found == cachedStatements_.end() ? nullptr : found->second;
}

std::shared_ptr<EXStatement> EXBroker::statementForDescriptor(
    const EXPersistentObjectDescriptor& descriptor, int key, const QString& sql)
{
    return EXPersistenceManager::statementForDescriptor(*this, descriptor, key, sql);
}

std::shared_ptr<EXStatement> EXBroker::updateStatementForDescriptor(
    const EXPersistentObjectDescriptor& descriptor, int key, const QString& set,
    const QString& where)
{
    return EXPersistenceManager::updateStatementForDescriptor(*this, descriptor, key, set, where);
}

std::shared_ptr<EXStatement> EXBroker::deleteStatementForDescriptor(
    const EXPersistentObjectDescriptor& descriptor, int key, const QString& where)
{
    return EXPersistenceManager::deleteStatementForDescriptor(*this, descriptor, key, where);
}

std::shared_ptr<EXStatement> EXBroker::createQueryStatementForDescriptor(
    const EXPersistentObjectDescriptor& descriptor, const QString& select, const QString& from,
    const QString& where, const QString& orderBy)
{
    return EXPersistenceManager::createQueryStatementForDescriptor(*this, descriptor, select,
                                                                   from, where, orderBy);
}

std::shared_ptr<EXStatement> EXBroker::queryStatementForDescriptor(
    const EXPersistentObjectDescriptor& descriptor, int key, const QString& select,
    const QString& from, const QString& where, const QString& orderBy)
{
    return EXPersistenceManager::queryStatementForDescriptor(*this, descriptor, key, select, from,
                                                             where, orderBy);
}

void EXBroker::close()
{
    // Makes a repeated call harmless, so the destructor may follow an explicit close.
    if (isClosed())
        return;
    // A transaction still open when the broker goes is rolled back first: the process-wide
    // lock must not stay with a broker that no longer exists, and the replay below needs it.
    if (transactionCount_ > 0) {
        // Forcing the depth to 1 makes the rollback take the outermost path. From depth 3 it would
        // only count down to 2 and leave the SQL transaction open.
        transactionCount_ = 1;
        rollbackTransaction();
    }
    EXPersistenceManager::brokerDidClose(*this);
    // The cached statements go before the session, since SQLite expects prepared statements to be
    // finalised before their connection closes.
    cachedStatements_.clear();
    // Several brokers may work on one session (the main one): the connection closes when the
    // last of them lets go of it.
    session_.reset();
}

// The known next ids go with the lists: once the transaction ends another writer may insert rows,
// and a remembered id could then be taken. Staged changes are not touched here.
void EXBroker::clearTransactionLogs()
{
    inserted_.clear();
    updated_.clear();
    deleted_.clear();
    nextOids_.clear();
}

int64_t EXBroker::nextOidInTransaction(const EXPersistentObjectDescriptor& descriptor) const
{
    if (transactionCount_ < 1 || descriptor.tag() < 1)
        return 0;
    const auto found = nextOids_.find(descriptor.tag());
    return found == nextOids_.end() ? 0 : found->second;
}

void EXBroker::noteInsertedOid(const EXPersistentObjectDescriptor& descriptor, int64_t oid)
{
    // Inserting id 41 makes 42 the next one. The entry is overwritten without comparing, so the
    // caller must pass the table's highest id. Outside a transaction nothing is remembered.
    if (transactionCount_ >= 1 && descriptor.tag() >= 1 && oid >= 1)
        nextOids_[descriptor.tag()] = oid + 1;
}
