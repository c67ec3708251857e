/*
 * Maps a synced device to its table and offers the queries on it. The descriptor names the
 * columns, while binding and loading pass the values by position, so the three must list the
 * fields in the same order. The static functions take their table and column names from the one
 * shared descriptor and run through a broker's statements.
 */
#include "storage/EXSyncedDevice.h"

#include "storage/EXBroker.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXStatement.h"

// The order here is the order in which bindValuesToStatement() and loadValuesFromResultRow()
// handle the fields. A new field belongs at the same place in all three, and in
// copyValuesFromObject() too.
EXSyncedDeviceDescriptor::EXSyncedDeviceDescriptor()
{
    setName(QStringLiteral("synced_device"));
    addFieldWithName(QStringLiteral("name"), EXFieldTypeString);
    addFieldWithName(QStringLiteral("alias_names"), EXFieldTypeStringArray);
    addFieldWithName(QStringLiteral("type"), EXFieldTypeInteger);
    addFieldWithName(QStringLiteral("mode"), EXFieldTypeInteger);
    addFieldWithName(QStringLiteral("authorization_code"), EXFieldTypeInteger);
    addFieldWithName(QStringLiteral("trusted_token"), EXFieldTypeString);
    addFieldWithName(QStringLiteral("syncing_mode"), EXFieldTypeInteger);
    addFieldWithName(QStringLiteral("synced"), EXFieldTypeTimestamp);
}

std::shared_ptr<EXPersistentObject> EXSyncedDeviceDescriptor::createTransient() const
{
    return std::make_shared<EXSyncedDevice>();
}

const EXPersistentObjectDescriptor& EXSyncedDevice::descriptor() const
{
    return syncedDeviceDescriptor();
}

const EXSyncedDeviceDescriptor& EXSyncedDevice::syncedDeviceDescriptor()
{
    // Built on the first call and shared by all devices, so references to it stay valid until the
    // program ends.
    static const EXSyncedDeviceDescriptor descriptor;
    return descriptor;
}

std::shared_ptr<EXPersistentObject> EXSyncedDevice::createTransientCopy() const
{
    // Answers a blank device; the values come over only through copyValuesFromObject().
    return std::make_shared<EXSyncedDevice>();
}

void EXSyncedDevice::copyValuesFromObject(const EXPersistentObject& other)
{
    EXPersistentObject::copyValuesFromObject(other);
    // From an object of another class only the base's values are copied, and the device fields
    // keep what they had.
    if (const auto* device = dynamic_cast<const EXSyncedDevice*>(&other)) {
        name_ = device->name_;
        aliasNames_ = device->aliasNames_;
        type_ = device->type_;
        mode_ = device->mode_;
        authorizationCode_ = device->authorizationCode_;
        trustedToken_ = device->trustedToken_;
        syncingMode_ = device->syncingMode_;
        synced_ = device->synced_;
    }
}

void EXSyncedDevice::bindValuesToStatement(EXStatement& statement) const
{
    // The base binds first, as it also reads first when loading; the device fields continue from
    // the position it leaves.
    EXPersistentObject::bindValuesToStatement(statement);
    statement.bindString(name_);
    statement.bindStringArray(aliasNames_);
    statement.bindInteger(type_);
    statement.bindInteger(mode_);
    statement.bindInteger(authorizationCode_);
    statement.bindString(trustedToken_);
    statement.bindInteger(syncingMode_);
    statement.bindTimestamp(synced_);
}

bool EXSyncedDevice::loadValuesFromResultRow(EXStatement& statement)
{
    // The base's answer is kept until the end and does not stop the reading, so the device fields
    // are filled in either way.
    const bool loaded = EXPersistentObject::loadValuesFromResultRow(statement);
    name_ = statement.readString();
    aliasNames_ = statement.readStringArray();
    type_ = int32_t(statement.readInteger());
    mode_ = int32_t(statement.readInteger());
    authorizationCode_ = statement.readInteger();
    trustedToken_ = statement.readString();
    syncingMode_ = int32_t(statement.readInteger());
    synced_ = statement.readTimestamp();
    return loaded;
}

std::shared_ptr<EXSyncedDevice> EXSyncedDevice::loadSyncedDevice(EXBroker& broker, int64_t oid)
{
    // The broker hands back the general object type; the cast gives null if there is no object or
    // it is not a device.
    return std::dynamic_pointer_cast<EXSyncedDevice>(
        broker.loadObjectForDescriptor(syncedDeviceDescriptor(), oid));
}

int64_t EXSyncedDevice::deviceIdForName(EXBroker& broker, const QString& name, int32_t mode)
{
    const auto& d = syncedDeviceDescriptor();
    auto statement = broker.createQueryStatementForDescriptor(
        d, d.addPrefix(QStringLiteral("oid")), d.tableName(),
        d.addPrefix(QStringLiteral("name")) + QStringLiteral(" = ?") + QStringLiteral(" AND ")
            + d.addPrefix(QStringLiteral("mode")) + QStringLiteral(" = ?"),
        QString());
    if (!statement)
        return 0;
    // Bound in the order of the question marks in the condition: name first, then mode.
    statement->bindString(name);
    statement->bindInteger(mode);
    // The column is read only if a row is current. Callers cannot tell a missing device from a
    // failed query by the 0 alone.
    return statement->execute() && statement->nextResult() ? statement->readInteger() : 0;
}

std::optional<std::vector<int64_t>> EXSyncedDevice::listIdsForMode(EXBroker& broker,
                                                                   int32_t mode)
{
    const auto& d = syncedDeviceDescriptor();
    auto statement = broker.createQueryStatementForDescriptor(
        d, d.addPrefix(QStringLiteral("oid")), d.tableName(),
        d.addPrefix(QStringLiteral("mode")) + QStringLiteral(" = ?"), QString());
    if (!statement)
        return std::nullopt;
    statement->bindInteger(mode);
    // An empty list means no device has this mode, whereas nullopt means the query failed.
    return statement->executeAndReadIntegers();
}

// Has no condition, so every device goes; an already empty table counts as success. Going through
// execute() means that a busy database is retried.
bool EXSyncedDevice::deleteAllWithBroker(EXBroker& broker)
{
    auto statement = broker.createStatement();
    if (!statement->prepareSQL(QStringLiteral("DELETE ") + QStringLiteral(" FROM ")
                               + syncedDeviceDescriptor().tableName()))
        return false;
    return statement->execute();
}
