// EXPersistenceManager: process-wide state, the transaction lock and the statement builders.
#include "storage/EXPersistenceManager.h"

#include "core/Log.h"
#include "storage/EXPersistenceManagerState.h"
#include "storage/EXPersistentObject.h"
#include "storage/EXPersistentObjectDescriptor.h"
#include "storage/EXStatement.h"

namespace EXPersistenceManagerState {

// Holds the state in a function-local static, built on first use, so that code running during
// static initialisation can already reach it; callers take its mutex themselves.
Schema& schema()
{
    static Schema state;
    return state;
}

Transactions& transactions()
{
    static Transactions state;
    return state;
}

Cache& cache()
{
    static Cache state;
    return state;
}

std::shared_ptr<EXLRUCache> currentCache()
{
    // The returned pointer keeps the cache alive after the lock is released, even if the cache is
    // replaced meanwhile.
    std::lock_guard<std::mutex> lock(cache().mutex);
    return cache().cache;
}

void forgetCachedObject(const EXPersistentObject& object)
{
    // An object without a locator has no key to drop. The lock on the cache pointer is already
    // released when the cache takes its own mutex.
    if (auto cached = currentCache(); cached && object.locator())
        cached->removeObjectWithKey(*object.locator());
}

} // namespace EXPersistenceManagerState

using namespace EXPersistenceManagerState;

// ---- Schema state ------------------------------------------------------------------------------

void EXPersistenceManager::setSchemaPrefix(const QString& prefix)
{
    std::lock_guard<std::mutex> lock(schema().mutex);
    schema().prefix = prefix;
}

QString EXPersistenceManager::schemaPrefix()
{
    std::lock_guard<std::mutex> lock(schema().mutex);
    return schema().prefix;
}

void EXPersistenceManager::setSchemaBroker(std::shared_ptr<EXBroker> broker)
{
    std::lock_guard<std::mutex> lock(schema().mutex);
    schema().schemaBroker = std::move(broker);
}

std::shared_ptr<EXBroker> EXPersistenceManager::schemaBroker()
{
    std::lock_guard<std::mutex> lock(schema().mutex);
    return schema().schemaBroker;
}

void EXPersistenceManager::setFullTextIndexingEnabled(bool enabled)
{
    std::lock_guard<std::mutex> lock(schema().mutex);
    schema().fullTextIndexing = enabled;
}

bool EXPersistenceManager::fullTextIndexingEnabled()
{
    std::lock_guard<std::mutex> lock(schema().mutex);
    return schema().fullTextIndexing;
}

void EXPersistenceManager::addObjectDescriptor(const EXPersistentObjectDescriptor& descriptor)
{
    std::lock_guard<std::mutex> lock(schema().mutex);
    // Stores the address, so the descriptor must outlive the registry. Registering a name twice
    // leaves two entries in the list, while the name finds the later one.
    schema().descriptors.push_back(&descriptor);
    schema().descriptorsByName.insert(descriptor.name(), &descriptor);
}

int EXPersistenceManager::countObjectDescriptors()
{
    std::lock_guard<std::mutex> lock(schema().mutex);
    return int(schema().descriptors.size());
}

const EXPersistentObjectDescriptor* EXPersistenceManager::objectDescriptorAtIndex(int index)
{
    std::lock_guard<std::mutex> lock(schema().mutex);
    if (index < 0 || size_t(index) >= schema().descriptors.size())
        return nullptr;
    return schema().descriptors[size_t(index)];
}

const EXPersistentObjectDescriptor* EXPersistenceManager::objectDescriptorForName(
    const QString& name)
{
    std::lock_guard<std::mutex> lock(schema().mutex);
    return schema().descriptorsByName.value(name, nullptr);
}

void EXPersistenceManager::resetForTesting()
{
    {
        // The schema lock ends with this block, so the cache and sync resets below run without it.
        std::lock_guard<std::mutex> lock(schema().mutex);
        schema().prefix = QStringLiteral("et_");
        schema().schemaBroker.reset();
        schema().fullTextIndexing = false;
        schema().descriptors.clear();
        schema().descriptorsByName.clear();
    }
    setCacheSize(0);
    EXPersistenceManagerState::resetSync();
}

// ---- Statement builders ------------------------------------------------------------------------

QString EXPersistenceManager::sqlQueryForDescriptor(const EXPersistentObjectDescriptor& descriptor,
                                                    const QString& select, const QString& from,
                                                    const QString& where, const QString& orderBy)
{
    // To leave a part out, pass a null string: `orderBy` is tested for null, `where` for empty.
    // Selecting "a" with the condition "b = ?" and the other two null gives "SELECT a FROM t WHERE
    // b = ?" for a table t.
    QString sql = QStringLiteral("SELECT ") + select + QStringLiteral(" FROM ")
        + (from.isNull() ? descriptor.tableName() : from);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    if (!orderBy.isNull())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    return sql;
}

std::shared_ptr<EXStatement> EXPersistenceManager::createQueryStatementForDescriptor(
    EXBroker& broker, const EXPersistentObjectDescriptor& descriptor, const QString& select,
    const QString& from, const QString& where, const QString& orderBy)
{
    // Prepared afresh and not filed with the broker, which suits SQL that changes from call to
    // call.
    auto statement = broker.createStatement();
    if (!statement->prepareSQL(sqlQueryForDescriptor(descriptor, select, from, where, orderBy)))
        return nullptr;
    return statement;
}

std::shared_ptr<EXStatement> EXPersistenceManager::queryStatementForDescriptor(
    EXBroker& broker, const EXPersistentObjectDescriptor& descriptor, int key,
    const QString& select, const QString& from, const QString& where, const QString& orderBy)
{
    // On a cache hit the text arguments are ignored, so one key must stand for one SQL text per
    // descriptor, with changing values bound as parameters. The builder can capture by reference
    // because cachedStatement runs it before returning or not at all.
    return cachedStatement(broker, descriptor, key, [&] {
        return sqlQueryForDescriptor(descriptor, select, from, where, orderBy);
    });
}

std::shared_ptr<EXStatement> EXPersistenceManager::statementForDescriptor(
    EXBroker& broker, const EXPersistentObjectDescriptor& descriptor, int key, const QString& sql)
{
    return cachedStatement(broker, descriptor, key, [&] { return sql; });
}

std::shared_ptr<EXStatement> EXPersistenceManager::updateStatementForDescriptor(
    EXBroker& broker, const EXPersistentObjectDescriptor& descriptor, int key, const QString& set,
    const QString& where)
{
    return cachedStatement(broker, descriptor, key, [&] {
        QString sql = QStringLiteral("UPDATE ") + descriptor.tableName() + QStringLiteral(" SET ")
            + set;
        // An empty condition makes the statement update every row of the table.
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where;
        return sql;
    });
}

std::shared_ptr<EXStatement> EXPersistenceManager::deleteStatementForDescriptor(
    EXBroker& broker, const EXPersistentObjectDescriptor& descriptor, int key,
    const QString& where)
{
    return cachedStatement(broker, descriptor, key, [&] {
        QString sql = QStringLiteral("DELETE FROM ") + descriptor.tableName();
        // As with updates, an empty condition covers the whole table: the statement then deletes
        // every row.
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where;
        return sql;
    });
}

std::shared_ptr<EXStatement> EXPersistenceManager::prepareAndCache(
    EXBroker& broker, const EXPersistentObjectDescriptor& descriptor, int key, const QString& sql)
{
    auto statement = broker.createStatement();
    // A statement that fails to prepare is reported to the broker and not filed, so the next call
    // under this key prepares again.
    if (!statement->prepareSQL(sql)) {
        broker.failedWith(*statement);
        return nullptr;
    }
    broker.cacheStatement(statement, descriptor, key);
    return statement;
}

// ---- Transactions ------------------------------------------------------------------------------

namespace {

// Executes and resets one of the transaction statements (prepared afresh: tag 0 is not cached).
bool runTransactionStatement(EXBroker& broker, int key, const char* sql)
{
    auto statement = EXPersistenceManager::statementForDescriptor(
        broker, EXPersistentObject::persistentObjectDescriptor(), key, QString::fromLatin1(sql));
    if (!statement)
        return false;
    const bool executed = statement->execute();
    if (!executed)
        broker.failedWith(*statement);
    statement->reset();
    return executed;
}

std::function<void(const EXBroker&)>& afterCommitHook()
{
    static std::function<void(const EXBroker&)> hook;
    return hook;
}

// Rolls back what SQLite still holds open on the connection (a failed COMMIT leaves it open).
void rollbackIfOpen(EXBroker& broker)
{
    // sqlite3_get_autocommit answers 0 while a transaction is open. SQLite can end a transaction
    // by itself after some errors, and a ROLLBACK would then fail, so it is sent only when one is
    // still open.
    if (broker.connection() && !sqlite3_get_autocommit(broker.connection()))
        runTransactionStatement(broker, EXPersistenceManager::KeyRollback, "ROLLBACK");
}

} // namespace

bool EXPersistenceManager::beginTransactionForBroker(EXBroker& broker)
{
    auto& state = transactions();
    std::unique_lock<std::mutex> lock(state.mutex);
    if (state.open != 0) {
        ++state.waiting;
        // The wait releases the mutex so that the owner can finish, and checks again on waking
        // because another begin may have claimed the transaction first. A nested begin by the
        // owner would wait for itself, so brokers must send just the outermost one here.
        state.condition.wait(lock, [&] { return state.open == 0; });
        --state.waiting;
    }
    // Claimed before BEGIN runs and with the mutex held throughout, so no other broker can slip
    // in; a failed BEGIN gives the claim back below.
    state.open = 1;
    state.owner = &broker;
    if (runTransactionStatement(broker, KeyBegin, "BEGIN IMMEDIATE"))
        return true;
    state.open = 0;
    state.owner = nullptr;
    state.condition.notify_all();
    return false;
}

bool EXPersistenceManager::commitTransactionForBroker(EXBroker& broker)
{
    auto& state = transactions();
    bool scheduleSync = false;
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        // A broker can end just its own transaction: while broker A holds it, a commit from B is
        // logged and answered false, and A's stays open.
        if (state.open == 0 || state.owner != &broker) {
            platform::log(QStringLiteral("WARNING: Commit without an open transaction ignored."));
            return false;
        }
        const bool committed = runTransactionStatement(broker, KeyCommit, "COMMIT");
        if (committed) {
            // Recorded while the lock is still held: a replay that takes the lock next finds
            // the change in its lists.
            scheduleSync = recordStagedChanges(broker);
        } else {
            rollbackIfOpen(broker);
            broker.stagedChanges().clear(); // they were rolled back with it
        }
        // Freed after a failed COMMIT too, or the waiting begins would never go on.
        state.open = 0;
        state.owner = nullptr;
        state.condition.notify_all();
        if (!committed)
            return false;
    }
    // The lock is released by now, so the hook and the follow-up work can begin transactions or
    // ask for the state without blocking on a mutex this thread holds.
    if (afterCommitHook())
        afterCommitHook()(broker);
    didCommitTransactionForBroker(broker, scheduleSync);
    return true;
}

void EXPersistenceManager::setAfterCommitHookForTesting(std::function<void(const EXBroker&)> hook)
{
    afterCommitHook() = std::move(hook);
}

void EXPersistenceManager::rollbackTransactionForBroker(EXBroker& broker)
{
    auto& state = transactions();
    std::unique_lock<std::mutex> lock(state.mutex);
    if (state.open == 0 || state.owner != &broker) {
        platform::log(QStringLiteral("WARNING: Rollback without an open transaction ignored."));
        return;
    }
    // The outcome is not checked: the process-wide claim is given up either way, so that waiting
    // begins go on.
    rollbackIfOpen(broker);
    state.open = 0;
    state.owner = nullptr;
    state.condition.notify_all();
    // Released first because std::mutex is not recursive: a follow-up that asked for the
    // transaction state would otherwise deadlock.
    lock.unlock();
    didRollbackTransactionForBroker(broker);
}

bool EXPersistenceManager::transactionBeginsWaiting()
{
    // A snapshot: the count can change as soon as the lock is released.
    return waitingTransactionBeginsForTesting() > 0;
}

int EXPersistenceManager::waitingTransactionBeginsForTesting()
{
    auto& state = transactions();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.waiting;
}

bool EXPersistenceManager::transactionOpen()
{
    auto& state = transactions();
    // Begin, commit and rollback hold this mutex while their SQL runs, so the call can block until
    // that statement ends.
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.open != 0;
}
