/*
 * Carries the repository record between its C++ object and its SQLite row, and runs the plain SQL
 * that works without such an object. Loading and binding go by position, so their order follows
 * the field list in the descriptor's constructor. Table lookups first fetch one integer through
 * firstInteger: a stored version is returned as it is, an oid goes on to loadRepository for the
 * full object. The wipe sends its DELETE statements straight to the broker and then empties the
 * object cache.
 */
#include "model/BVRepository.h"

#include "core/Log.h"
#include "model/BVTask.h"
#include "storage/EXBroker.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXStatement.h"

#include <optional>

namespace {

// The first column of the first row of `sql`; nullopt when it cannot be run or gives no row.
std::optional<int64_t> firstInteger(EXBroker& broker, const QString& sql)
{
    auto statement = broker.createStatement();
    if (!statement->prepareSQL(sql) || !statement->execute() || !statement->nextResult())
        return std::nullopt;
    return statement->readInteger();
}

// False also when the query itself fails. SQLite lists virtual tables, such as a full-text one,
// under type 'table' as well.
bool tableExists(EXBroker& broker, const QString& table)
{
    auto statement = broker.createStatement();
    if (!statement->prepareSQL(
            QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?")))
        return false;
    statement->bindString(table);
    return statement->execute() && statement->nextResult();
}

} // namespace

const BVRepositoryDescriptor& BVRepository::repositoryDescriptor()
{
    static const BVRepositoryDescriptor descriptor;
    return descriptor;
}

const EXPersistentObjectDescriptor& BVRepository::descriptor() const
{
    return repositoryDescriptor();
}

// The result holds the defaults (version 14, hints off), not this object's values;
// copyValuesFromObject transfers those separately.
std::shared_ptr<EXPersistentObject> BVRepository::createTransientCopy() const
{
    return std::make_shared<BVRepository>();
}

void BVRepository::copyValuesFromObject(const EXPersistentObject& other)
{
    EXPersistentObject::copyValuesFromObject(other);
    // An object of another class contributes just its base values; the members here then keep what
    // they had.
    if (const auto* repository = dynamic_cast<const BVRepository*>(&other)) {
        schemaVersion_ = repository->schemaVersion_;
        hintAddTask_ = repository->hintAddTask_;
        hintAddCategory_ = repository->hintAddCategory_;
        hintAddProject_ = repository->hintAddProject_;
        hintNextTask_ = repository->hintNextTask_;
    }
}

bool BVRepository::loadValuesFromResultRow(EXStatement& s)
{
    // The base class reads its columns first, and the reads below take the next ones in turn. Its
    // result alone decides the return value.
    const bool loaded = EXPersistentObject::loadValuesFromResultRow(s);
    schemaVersion_ = s.readInteger();
    hintAddTask_ = s.readBoolean();
    hintAddCategory_ = s.readBoolean();
    hintAddProject_ = s.readBoolean();
    hintNextTask_ = s.readBoolean();
    return loaded;
}

void BVRepository::bindValuesToStatement(EXStatement& s) const
{
    EXPersistentObject::bindValuesToStatement(s);
    // Same order as the reads in loadValuesFromResultRow. Two swapped flags would raise no error,
    // both being booleans, but would trade meanings.
    s.bindInteger(schemaVersion_);
    s.bindBoolean(hintAddTask_);
    s.bindBoolean(hintAddCategory_);
    s.bindBoolean(hintAddProject_);
    s.bindBoolean(hintNextTask_);
}

std::shared_ptr<BVRepository> BVRepository::loadRepository(EXBroker& broker, int64_t oid)
{
    return std::dynamic_pointer_cast<BVRepository>(
        broker.loadObjectForDescriptor(repositoryDescriptor(), oid));
}

std::shared_ptr<BVRepository> BVRepository::lookUpWithBroker(EXBroker& broker)
{
    const auto oid = firstInteger(broker, QStringLiteral("SELECT bv_oid FROM ")
                                              + repositoryDescriptor().tableName());
    return oid ? loadRepository(broker, *oid) : nullptr;
}

int64_t BVRepository::schemaVersionWithBroker(EXBroker& broker)
{
    // 0 lies below the current version 14, so upgradeSchema starts an upgrade from 0 when the
    // table is unreadable or empty.
    return firstInteger(broker, QStringLiteral("SELECT bv_schema_version FROM ")
                                    + repositoryDescriptor().tableName())
        .value_or(0);
}

bool BVRepository::clearApplicationDataWithBroker(EXBroker& broker)
{
    platform::log(QStringLiteral("INFO: Clearing application data from repository..."));
    const QString fullText =
        EXPersistenceManager::sqlFullTextTableForDescriptor(BVTask::taskDescriptor());
    QStringList statements = {QStringLiteral("DELETE FROM bv_task")};
    // The wiped tasks' words must not stay searchable (nor readable) in the file. Emptying an
    // FTS4 table discards its whole index.
    if (tableExists(broker, fullText))
        statements.append(QStringLiteral("DELETE FROM ") + fullText);
    statements.append(QStringLiteral("DELETE FROM bv_project"));
    statements.append(QStringLiteral("DELETE FROM bv_category"));
    for (const QString& sql : statements)
        if (!broker.createStatement()->prepareAndExecute(sql))
            return false;
    // Emptied before the schema manager's wipe recreates the built-in objects, so that no cached
    // object stands for a deleted row.
    EXPersistenceManager::clearCache();
    platform::log(QStringLiteral("INFO: Application data cleared successfully."));
    return true;
}
