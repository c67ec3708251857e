/*
 * Maps the record of one deletion to its table and answers what sync asks of that table. The
 * descriptor names the table and its three own columns; the object binds and reads its values by
 * position, base class first, so the constructor, the bind and the read must keep one order. The
 * list queries answer nullopt when they get no statement.
 */
#include "storage/EXDeletedSyncedObject.h"

#include "storage/EXBroker.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXStatement.h"

EXDeletedSyncedObjectDescriptor::EXDeletedSyncedObjectDescriptor()
{
    setName(QStringLiteral("deleted_synced_object"));
    setTag(kTag);
    addFieldWithName(QStringLiteral("descriptor_tag"), EXFieldTypeInteger);
    addFieldWithName(QStringLiteral("deleted"), EXFieldTypeTimestamp, true);
    addFieldWithName(QStringLiteral("deleted_id"), EXFieldTypeInteger);
}

std::shared_ptr<EXPersistentObject> EXDeletedSyncedObjectDescriptor::createTransient() const
{
    return std::make_shared<EXDeletedSyncedObject>();
}

const EXPersistentObjectDescriptor& EXDeletedSyncedObject::descriptor() const
{
    return deletedSyncedObjectDescriptor();
}

const EXDeletedSyncedObjectDescriptor& EXDeletedSyncedObject::deletedSyncedObjectDescriptor()
{
    // Built on the first call and shared from then on, so references to it stay valid until the
    // process exits.
    static const EXDeletedSyncedObjectDescriptor descriptor;
    return descriptor;
}

std::shared_ptr<EXPersistentObject> EXDeletedSyncedObject::createTransientCopy() const
{
    // Gives a blank record; the values arrive through copyValuesFromObject.
    return std::make_shared<EXDeletedSyncedObject>();
}

void EXDeletedSyncedObject::copyValuesFromObject(const EXPersistentObject& other)
{
    EXSyncedObject::copyValuesFromObject(other);
    // From another kind of object just the base values are taken, and the three fields here stay
    // as they were.
    if (const auto* record = dynamic_cast<const EXDeletedSyncedObject*>(&other)) {
        descriptorTag_ = record->descriptorTag_;
        deleted_ = record->deleted_;
        deletedId_ = record->deletedId_;
    }
}

void EXDeletedSyncedObject::bindValuesToStatement(EXStatement& statement) const
{
    EXSyncedObject::bindValuesToStatement(statement);
    statement.bindInteger(descriptorTag_);
    statement.bindTimestamp(deleted_);
    statement.bindInteger(deletedId_);
}

bool EXDeletedSyncedObject::loadValuesFromResultRow(EXStatement& statement)
{
    const bool loaded = EXSyncedObject::loadValuesFromResultRow(statement);
    // Read even when the base answered false; the result returned is the base's alone.
    descriptorTag_ = statement.readInteger();
    deleted_ = statement.readTimestamp();
    deletedId_ = statement.readInteger();
    return loaded;
}

std::optional<std::vector<int64_t>> EXDeletedSyncedObject::listAllIdsInDeletedOrderWithBroker(
    EXBroker& broker)
{
    const auto& d = deletedSyncedObjectDescriptor();
    auto statement = broker.queryStatementForDescriptor(
        d, EXPersistenceManager::KeyDeletedInOrder, d.addPrefix(QStringLiteral("oid")),
        d.tableName(), QString(), d.addPrefix(QStringLiteral("deleted")));
    if (!statement)
        return std::nullopt;
    return statement->executeAndReadIntegers();
}

std::optional<std::vector<int64_t>> EXDeletedSyncedObject::listMasterIdsDeletedForDescriptorTag(
    EXBroker& broker, int64_t tag, const QDateTime& after)
{
    const auto& d = deletedSyncedObjectDescriptor();
    // Both values are placeholders, so the SQL is the same on each call and one statement under
    // this key serves any tag and date.
    auto statement = broker.queryStatementForDescriptor(
        d, EXPersistenceManager::KeyDeletedMasterIds, d.addPrefix(QStringLiteral("master_id")),
        d.tableName(),
        d.addPrefix(QStringLiteral("deleted")) + QStringLiteral(" > ? AND ")
            + d.addPrefix(QStringLiteral("descriptor_tag")) + QStringLiteral(" = ?"),
        QString());
    if (!statement)
        return std::nullopt;
    // Bound in the order of the placeholders, date before tag, which is the reverse of the
    // parameters.
    statement->bindTimestamp(after);
    statement->bindInteger(tag);
    return statement->executeAndReadIntegers();
}

bool EXDeletedSyncedObject::deleteAllWithBroker(EXBroker& broker)
{
    auto statement = broker.createStatement();
    // Without a WHERE clause the statement empties the table, whatever the class tags of its
    // records.
    if (!statement->prepareSQL(QStringLiteral("DELETE ") + QStringLiteral(" FROM ")
                               + deletedSyncedObjectDescriptor().tableName()))
        return false;
    return statement->execute();
}
