// EXPersistenceManager: insert, update, delete and load of stored objects, and the object cache.
#include "storage/EXPersistenceManager.h"

#include "core/Log.h"
#include "storage/EXPersistenceManagerState.h"
#include "storage/EXPersistentObject.h"
#include "storage/EXPersistentObjectDescriptor.h"
#include "storage/EXStatement.h"
#include "storage/EXStorageError.h"
#include "storage/EXSyncedObject.h"
#include "values/EXCalendar.h"

#include <unordered_map>

using namespace EXPersistenceManagerState;

namespace {

// Stores, updates, deletes and loads objects whose tables are described by a descriptor, using
// prepared statements cached under a key per operation. A write runs the object's veto hook where
// it has one, stamps dates, binds the values in field order, changes the row and then brings the
// full-text table in step under the same id. Loads ask the object cache first and put what they
// read from SQL into it, while saves and deletes drop the cached copy before touching the row.
// Failures come back as 0, false, null or an empty optional, in many cases with the reason left on
// the broker.
constexpr int kBulkLoadLimit = 100;
// A bulk load of n uncached ids keeps its statement under this key + n (n <= 100), so that the
// fixed batch shapes of scrolling are prepared once per connection.
constexpr int kKeyBulkLoad = 1000;

// Descriptor fields carry the bare name oid, while the column in the table has the prefix, so SQL
// text must go through here and field comparisons must not.
QString oidColumn()
{
    return EXPersistentObjectDescriptor::addPrefix(QStringLiteral("oid"));
}

// Without a full-text field there is no index table to write to, because createSchemaPart creates
// one just for descriptors that have such a field, and then only with indexing enabled.
bool hasFullText(const EXPersistentObjectDescriptor& descriptor)
{
    return EXPersistenceManager::fullTextIndexingEnabled()
        && descriptor.countFullTextIndexedFields() > 0;
}

// Runs a cached full-text statement for one object; true when it executed.
template <typename MakeSql, typename Bind>
bool runFullTextStatement(EXBroker& broker, const EXPersistentObjectDescriptor& descriptor,
                          int key, MakeSql&& makeSql, Bind&& bind)
{
    auto statement = EXPersistenceManager::cachedStatement(broker, descriptor, key, [&] {
        const QString sql = makeSql();
        platform::logf("SQL: %s", qUtf8Printable(sql));
        return sql;
    });
    if (!statement)
        return false;
    bind(*statement);
    const bool executed = statement->execute();
    if (!executed)
        broker.failedWith(*statement);
    // The statement stays cached for the next object, so it is reset on failure as well as on
    // success, and only after the broker has taken the error from it.
    statement->reset();
    return executed;
}

} // namespace

// ---- Cache -------------------------------------------------------------------------------------

void EXPersistenceManager::setCacheSize(int64_t size)
{
    // A size below 1 turns caching off and is stored as 0, so cacheSize() gives 0 after a call
    // with -5 too. Any other size starts with a new, empty cache: entries of the old one are not
    // carried over.
    std::lock_guard<std::mutex> lock(cache().mutex);
    if (size < 1) {
        cache().cache.reset();
        cache().size = 0;
    } else {
        cache().cache = std::make_shared<EXLRUCache>(size);
        cache().size = size;
    }
}

int64_t EXPersistenceManager::cacheSize()
{
    std::lock_guard<std::mutex> lock(cache().mutex);
    return cache().size;
}

void EXPersistenceManager::clearCache()
{
    // Swaps in an empty cache of the same size instead of emptying the old one in place. With
    // caching off the size is 0 and there is nothing to replace.
    std::lock_guard<std::mutex> lock(cache().mutex);
    if (cache().size >= 1)
        cache().cache = std::make_shared<EXLRUCache>(cache().size);
}

// ---- Writes ------------------------------------------------------------------------------------

namespace {

// The id SQLite would give the next row of `descriptor`'s table: past every id the table has
// held (its sequence, kept by AUTOINCREMENT even for deleted rows) and every id it holds (a row
// inserted with an explicit id may lie past the sequence). 0 when it cannot be read.
int64_t nextFreeOid(EXBroker& broker, const EXPersistentObjectDescriptor& descriptor)
{
    auto statement = EXPersistenceManager::cachedStatement(
        broker, descriptor, EXPersistenceManager::KeyNextOid, [&] {
            // With a sequence of 12 and a highest stored id of 10, because rows 11 and 12 were
            // deleted, this gives 13; a table that never held a row gives 1. The ifnull calls are
            // needed because SQLite's max of two arguments is NULL as soon as one of them is.
            return QStringLiteral("SELECT max(ifnull((SELECT seq FROM sqlite_sequence WHERE name "
                                  "= '")
                + descriptor.tableName() + QStringLiteral("'), 0), ifnull((SELECT max(")
                + oidColumn() + QStringLiteral(") FROM ") + descriptor.tableName()
                + QStringLiteral("), 0)) + 1");
        });
    if (!statement)
        return 0;
    int64_t next = 0;
    if (!statement->executeForEachRow([&](EXStatement& row) { next = row.readInteger(); }))
        broker.failedWith(*statement);
    return next;
}

} // namespace

// Inserts the object and returns its new id, or 0 on failure. With asOwnMaster the row's master id
// equals its own id, which needs a synced object. The full-text row is written last, since it
// needs the id; if that step fails the result is 0 although the table row was inserted by this
// call.
int64_t EXPersistenceManager::rawPersistObject(EXBroker& broker, EXPersistentObject& object,
                                               bool asOwnMaster)
{
    auto* ownMaster = asOwnMaster ? object.asSyncedObject() : nullptr;
    if (asOwnMaster && !ownMaster) {
        broker.setLastError(EXStorageError::make(EXStorageError::Refused, QString()));
        return 0;
    }
    // The object may refuse here, before its dates are changed or a row is written.
    if (!object.willBeMadePersistentWithBroker(broker)) {
        platform::log(QStringLiteral("ERROR: Object refused persistence in willBeMadePersistent"));
        broker.setLastError(EXStorageError::make(EXStorageError::Refused, QString()));
        return 0;
    }
    const QDateTime now = EXCalendar::now();
    // A broker that does not maintain dates keeps a valid date given by the caller, and just a
    // missing one is filled in. The local dates below are stamped regardless of that setting.
    if (broker.autoMaintainModified() || !object.created().isValid())
        object.setCreated(now);
    if (broker.autoMaintainModified() || !object.modified().isValid())
        object.setModified(now);
    if (auto* synced = object.asSyncedObject()) {
        synced->setCreatedLocally(now);
        synced->setModifiedLocally(now);
    }
    const auto& descriptor = object.descriptor();
    // An object that is its own master gets its id chosen first, so that its row is written
    // once, master id included, instead of inserted and then updated.
    int64_t chosen = ownMaster ? broker.nextOidInTransaction(descriptor) : 0;
    // An answer below 1 from the broker means it has no id to offer for this table, so the id is
    // worked out from the table itself.
    if (ownMaster && chosen < 1)
        chosen = nextFreeOid(broker, descriptor);
    if (ownMaster && chosen < 1)
        return 0;
    // The two forms of the insert differ by one column and one placeholder, so they are cached
    // under separate keys.
    auto statement = ownMaster
        ? cachedStatement(broker, descriptor, KeyInsertOwnMaster,
                          [&] {
                              // The id goes last, after the values the object binds.
                              QString sql = QStringLiteral("INSERT INTO ") + descriptor.tableName()
                                  + sqlInsertIntoFieldsOfDescriptor(descriptor, false);
                              // Turns " ( a, b ) VALUES ( ?, ? )" into " ( a, b, oid ) VALUES ( ?,
                              // ? )", with the id column under its prefixed name. It relies on the
                              // exact spacing that sqlInsertIntoFieldsOfDescriptor produces.
                              sql.insert(sql.indexOf(QStringLiteral(" ) VALUES")),
                                         QStringLiteral(", ") + oidColumn());
                              // The text ends in a space and a closing bracket, so inserting two
                              // characters before the end adds the matching third placeholder: "
                              // VALUES ( ?, ?, ? )".
                              sql.insert(sql.size() - 2, QStringLiteral(", ?"));
                              return sql;
                          })
        : cachedStatement(broker, descriptor, KeyInsert, [&] {
              return QStringLiteral("INSERT INTO ") + descriptor.tableName()
                  + sqlInsertIntoFieldsOfDescriptor(descriptor, false);
          });
    if (!statement)
        return 0;
    // The master id has to be on the object before its values are bound, as it is one of the
    // columns written. The id the object came with is kept so that it can be put back if the
    // insert fails.
    const int64_t givenMasterId = ownMaster ? ownMaster->masterId() : 0;
    if (ownMaster)
        ownMaster->setMasterId(chosen);
    object.bindValuesToStatement(*statement);
    // Bound after the object's own values because its placeholder was appended last.
    if (ownMaster)
        statement->bindInteger(chosen);
    const bool executed = statement->executeInsert();
    if (!executed)
        broker.failedWith(*statement);
    // The id is taken from the statement that did the insert, so this must come before the reset.
    const bool inserted = executed && object.loadIdFromInsertRow(*statement);
    statement->reset();
    int64_t oid = inserted ? object.oid() : 0;
    // Both kinds of insert leave the new row the table's highest: the next id follows it.
    if (inserted)
        broker.noteInsertedOid(descriptor, oid);
    // A failed insert comes through here too, since oid is then 0 and chosen is at least 1. Either
    // way the object gets its earlier master id back and the call ends with 0; the message is
    // logged just for a real mismatch.
    if (ownMaster && oid != chosen) {
        if (oid > 0)
            platform::logf("ERROR: Inserted id %ld is not the chosen %ld", long(oid), long(chosen));
        ownMaster->setMasterId(givenMasterId);
        oid = 0;
    }
    if (oid < 1) {
        platform::logf("ERROR: Zero or negative ID after execute insert %ld", long(oid));
        return 0;
    }
    if (!addObjectToFullTextIndex(broker, object, oid))
        return 0;
    object.wasMadePersistentWithBroker(broker);
    return oid;
}

// Indexes an object under the id it already has, and fails for one that has not been stored yet.
bool EXPersistenceManager::addObjectToFullTextIndex(EXBroker& broker, EXPersistentObject& object)
{
    return object.oid() >= 1 && addObjectToFullTextIndex(broker, object, object.oid());
}

// True for a positive id also when the descriptor has nothing to index, so callers need not ask
// first. The id is passed in separately and becomes the docid, which links the index row to the
// table row.
bool EXPersistenceManager::addObjectToFullTextIndex(EXBroker& broker, EXPersistentObject& object,
                                                    int64_t oid)
{
    const auto& descriptor = object.descriptor();
    if (oid > 0 && hasFullText(descriptor)) {
        const bool executed = runFullTextStatement(
            broker, descriptor, KeyFullTextInsert,
            [&] {
                return QStringLiteral("INSERT INTO ") + sqlFullTextTableForDescriptor(descriptor)
                    + sqlInsertIntoFullTextIndexedFieldsOfDescriptor(descriptor);
            },
            [&](EXStatement& statement) {
                // The docid is the first column of the full-text insert, so it is bound before the
                // field values. In the update in rawSaveObject it belongs to the WHERE clause and
                // is bound last.
                statement.bindInteger(oid);
                object.bindFullTextIndexedValuesToStatement(statement);
            });
        if (!executed)
            return false;
    }
    return oid > 0;
}

namespace {

// Runs a bound UPDATE of one stored row; an update that matched no row (never stored, or deleted
// meanwhile) saved nothing and says so.
bool executeUpdateOfStoredRow(EXBroker& broker, EXStatement& statement, int64_t oid)
{
    bool saved = statement.execute();
    if (!saved)
        broker.failedWith(statement);
    // SQLite counts a row that the UPDATE matched even if its values stay the same, so saving an
    // unchanged object is not mistaken for a missing row.
    if (saved && statement.changedRowCount() == 0) {
        platform::logf("ERROR: Could not save object: no stored row with oid %lld",
                       static_cast<long long>(oid));
        broker.setLastError(EXStorageError::make(EXStorageError::NotFound, QString()));
        saved = false;
    }
    statement.reset();
    return saved;
}

// Stamps an object about to be written as a save does: its cached copy is dropped, and it is
// modified (unless the broker leaves that to the caller and it has a date) and, when synced,
// modified locally, now.
void stampForSaving(EXBroker& broker, EXPersistentObject& object)
{
    // Dropped before the write, so that a later load reads the row again instead of returning
    // values from before the save. If the write then fails, the cost is one extra read.
    EXPersistenceManagerState::forgetCachedObject(object);
    const QDateTime now = EXCalendar::now();
    if (broker.autoMaintainModified() || !object.modified().isValid())
        object.setModified(now);
    if (auto* synced = object.asSyncedObject())
        synced->setModifiedLocally(now);
}

} // namespace

// Writes the object's fields to its existing row, then to the full-text table, and calls
// wasSavedWithBroker once both have succeeded. A refusal by willBeSavedWithBroker leaves dates and
// cache untouched.
bool EXPersistenceManager::rawSaveObject(EXBroker& broker, EXPersistentObject& object)
{
    if (!object.willBeSavedWithBroker(broker)) {
        broker.setLastError(EXStorageError::make(EXStorageError::Refused, QString()));
        return false;
    }
    const auto& descriptor = object.descriptor();
    // Has to precede the binding below, because the dates it sets are among the values written.
    stampForSaving(broker, object);
    // An object loaded without its master id must not wipe the one its row holds.
    if (auto* synced = object.asSyncedObject(); synced && synced->masterId() == 0)
        synced->setMasterId(loadMasterIdForObject(broker, object));
    // The assignments follow field order without oid, just like the columns of the insert, because
    // bindValuesToStatement serves both statements. A change to the order or selection here must
    // be made there too.
    auto statement = cachedStatement(broker, descriptor, KeyUpdate, [&] {
        QStringList assignments;
        for (const auto& field : descriptor.fields())
            if (field.name() != QLatin1String("oid"))
                assignments.append(EXPersistentObjectDescriptor::addPrefix(field.name())
                                   + QStringLiteral(" = ?"));
        return QStringLiteral("UPDATE ") + descriptor.tableName() + QStringLiteral(" SET ")
            + assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + oidColumn()
            + QStringLiteral(" = ?");
    });
    if (!statement)
        return false;
    object.bindValuesToStatement(*statement);
    statement->bindInteger(object.oid());
    bool saved = executeUpdateOfStoredRow(broker, *statement, object.oid());
    if (saved && hasFullText(descriptor))
        saved = runFullTextStatement(
            broker, descriptor, KeyFullTextUpdate,
            [&] {
                // The docid equals the oid of the table row, as set when the object was first
                // indexed.
                return QStringLiteral("UPDATE ") + sqlFullTextTableForDescriptor(descriptor)
                    + sqlUpdateFullTextIndexedFieldsOfDescriptor(descriptor)
                    + QStringLiteral(" WHERE docid = ?");
            },
            [&](EXStatement& statement) {
                object.bindFullTextIndexedValuesToStatement(statement);
                statement.bindInteger(object.oid());
            });
    if (saved)
        object.wasSavedWithBroker(broker);
    return saved;
}

// Writes the master id and the two modification dates and nothing else, so other changes held by
// the object stay unsaved and the full-text table is left alone. An object that is not synced is
// refused; a synced one without an id is reported as not found. No veto hook is asked, but
// wasSavedWithBroker is called on success.
bool EXPersistenceManager::saveMasterIdOfObject(EXBroker& broker, EXPersistentObject& object)
{
    auto* synced = object.asSyncedObject();
    if (!synced || object.oid() < 1) {
        broker.setLastError(EXStorageError::make(
            synced ? EXStorageError::NotFound : EXStorageError::Refused, QString()));
        return false;
    }
    const auto& descriptor = object.descriptor();
    stampForSaving(broker, object);
    auto statement = cachedStatement(broker, descriptor, KeySaveMasterId, [&] {
        return QStringLiteral("UPDATE ") + descriptor.tableName() + QStringLiteral(" SET ")
            + EXPersistentObjectDescriptor::addPrefix(QStringLiteral("master_id"))
            + QStringLiteral(" = ?, ")
            + EXPersistentObjectDescriptor::addPrefix(QStringLiteral("modified"))
            + QStringLiteral(" = ?, ")
            + EXPersistentObjectDescriptor::addPrefix(QStringLiteral("modified_locally"))
            + QStringLiteral(" = ? WHERE ") + oidColumn() + QStringLiteral(" = ?");
    });
    if (!statement)
        return false;
    // The four values must be bound in the order of the placeholders: master id, modified,
    // modified locally, then the id for the WHERE clause.
    statement->bindInteger(synced->masterId());
    statement->bindTimestamp(object.modified());
    statement->bindTimestamp(synced->modifiedLocally());
    statement->bindInteger(object.oid());
    bool saved = executeUpdateOfStoredRow(broker, *statement, object.oid());
    if (saved)
        object.wasSavedWithBroker(broker);
    return saved;
}

// A result of 0 covers several cases the caller cannot tell apart: an object that is not synced, a
// missing row, a failed query and a row whose master id is 0.
int64_t EXPersistenceManager::loadMasterIdForObject(EXBroker& broker,
                                                    const EXPersistentObject& object)
{
    if (!object.asSyncedObject())
        return 0;
    const auto& descriptor = object.descriptor();
    auto statement = cachedStatement(broker, descriptor, KeyMasterId, [&] {
        const QString sql = QStringLiteral("SELECT ")
            + EXPersistentObjectDescriptor::addPrefix(QStringLiteral("master_id"))
            + QStringLiteral(" FROM ") + descriptor.tableName() + QStringLiteral(" WHERE ")
            + oidColumn() + QStringLiteral(" = ?");
        platform::logf("### MASTER ID SQL: %s", qUtf8Printable(sql));
        return sql;
    });
    if (!statement)
        return 0;
    statement->bindInteger(object.oid());
    int64_t masterId = 0;
    if (statement->execute() && statement->nextResult())
        masterId = statement->readInteger();
    statement->reset();
    return masterId;
}

// Removes the row, then writes the deletion record if one is wanted, then removes the full-text
// row; a step runs only if the one before it succeeded. The master id has to be fetched before the
// DELETE, as the row holding it is gone afterwards.
bool EXPersistenceManager::rawDeleteObject(EXBroker& broker, EXPersistentObject& object,
                                           bool supportSyncing)
{
    const auto& descriptor = object.descriptor();
    EXPersistenceManagerState::forgetCachedObject(object);
    auto* synced = object.asSyncedObject();
    // The deletion record needs the peer's id even when the object in hand was never given it.
    if (synced && supportSyncing && synced->masterId() == 0 && descriptor.tag() >= 1)
        synced->setMasterId(loadMasterIdForObject(broker, object));
    auto statement = cachedStatement(broker, descriptor, KeyDelete, [&] {
        return QStringLiteral("DELETE FROM ") + descriptor.tableName() + QStringLiteral(" WHERE ")
            + oidColumn() + QStringLiteral(" = ?");
    });
    if (!statement)
        return false;
    statement->bindInteger(object.oid());
    // Unlike a save, a delete that matches no row counts as done, because the number of changed
    // rows is not looked at.
    bool deleted = statement->execute();
    if (!deleted)
        broker.failedWith(*statement);
    statement->reset();
    if (!deleted)
        return false;
    // Deletion records are stored objects as well. Without the last condition, deleting one would
    // produce a new record about it.
    if (synced && supportSyncing && !isDeletionRecord(object))
        deleted = persistDeletedForSyncedObject(broker, object);
    if (deleted && hasFullText(descriptor))
        deleted = runFullTextStatement(
            broker, descriptor, KeyFullTextDelete,
            [&] {
                return QStringLiteral("DELETE FROM ") + sqlFullTextTableForDescriptor(descriptor)
                    + QStringLiteral(" WHERE docid = ?");
            },
            [&](EXStatement& statement) { statement.bindInteger(object.oid()); });
    return deleted;
}

// ---- Loads -------------------------------------------------------------------------------------

std::shared_ptr<EXPersistentObject> EXPersistenceManager::loadObjectForDescriptor(
    EXBroker& broker, const EXPersistentObjectDescriptor& descriptor, int64_t oid)
{
    // The tag is half of the cache key, so descriptors without a tag of at least 1 bypass the
    // cache both for the lookup and for the insertion at the end.
    auto cached = descriptor.tag() >= 1 ? currentCache() : nullptr;
    if (cached)
        if (auto object = cached->objectForKey(EXLocator{descriptor.tag(), oid}))
            return object;
    auto statement = cachedStatement(broker, descriptor, KeyLoad, [&] {
        return QStringLiteral("SELECT ") + sqlSelectAllFieldsOfDescriptor(descriptor)
            + QStringLiteral(" FROM ") + descriptor.tableName() + QStringLiteral(" WHERE ")
            + oidColumn() + QStringLiteral(" = ?");
    });
    if (!statement)
        return nullptr;
    statement->bindInteger(oid);
    std::shared_ptr<EXPersistentObject> object;
    if (!statement->execute()) {
        platform::logf("ERROR: Could not execute statement for loading object with id %ld",
                       long(oid));
        platform::logf("ERROR: Could not load object with id %ld - no such object", long(oid));
        broker.failedWith(*statement);
    } else if (!statement->nextResult()) {
        platform::logf("ERROR: Could not load object with id %ld - no such object", long(oid));
        // No row can mean that the id does not exist or that reading broke off; rowsEnded tells
        // them apart, so that a read error is not reported as not found.
        if (statement->rowsEnded())
            broker.setLastError(EXStorageError::make(EXStorageError::NotFound, QString()));
        else
            broker.failedWith(*statement);
    } else if (!(object = descriptor.createTransient())) {
        platform::logf(
            "ERROR: Could not load object with id %ld - transient copy could not be allocated",
            long(oid));
    } else if (!object->loadValuesFromResultRow(*statement)) {
        object.reset();
    }
    // Loading the values reads from the current row, so the reset has to wait until the object is
    // filled.
    statement->reset();
    if (object && cached)
        cached->addObject(*object, EXLocator{descriptor.tag(), oid});
    return object;
}

// Returns one slot per requested id, in the order of oids. A slot is null where no row was found,
// whereas an empty optional means that the whole load failed or that too many ids were given.
std::optional<EXObjectList> EXPersistenceManager::bulkLoadObjectsForDescriptor(
    EXBroker& broker, const EXPersistentObjectDescriptor& descriptor,
    const std::vector<int64_t>& oids)
{
    if (oids.size() > size_t(kBulkLoadLimit)) {
        platform::logf("ERROR: Trying to bulk-load more than %d objects", kBulkLoadLimit);
        return std::nullopt;
    }
    auto cached = descriptor.tag() >= 1 ? currentCache() : nullptr;
    EXObjectList objects(oids.size());
    // Maps an id still to be read to its slot in the result. For ids 7, 9, 7 with 9 in the cache
    // it ends as 7 to 2: the query has one placeholder, slot 1 comes from the cache, slot 2 from
    // the row and slot 0 stays null.
    std::unordered_map<int32_t, size_t> positions;
    for (size_t i = 0; i < oids.size(); ++i) {
        const int32_t oid = int32_t(oids[i]);
        if (cached)
            objects[i] = cached->objectForKey(EXLocator{descriptor.tag(), oid});
        if (!objects[i])
            positions[oid] = i;
    }
    // True when the cache had everything, and for an empty request, which would otherwise yield a
    // query without ids.
    if (positions.empty())
        return objects;
    // The number of placeholders is part of the SQL, so it is part of the key: three uncached ids
    // use key 1003.
    auto statement = cachedStatement(broker, descriptor, kKeyBulkLoad + int(positions.size()), [&] {
        QString sql = QStringLiteral("SELECT ") + sqlSelectAllFieldsOfDescriptor(descriptor)
            + QStringLiteral(" FROM ") + descriptor.tableName() + QStringLiteral(" WHERE ")
            + oidColumn() + QStringLiteral(" IN (?");
        // Starts at 1 because the first placeholder is already in the text; three ids give IN (?,
        // ?, ?).
        for (size_t i = 1; i < positions.size(); ++i)
            sql += QStringLiteral(", ?");
        sql += QLatin1Char(')');
        platform::logf("SQL: %s", qUtf8Printable(sql));
        return sql;
    });
    if (!statement)
        return std::nullopt;
    // The map's order does not matter, since IN ignores it and the rows are matched to their slots
    // by the id they carry.
    for (const auto& [oid, position] : positions)
        statement->bindInteger(oid);
    bool loaded = true;
    const bool complete = statement->readEachRow([&](EXStatement& s) {
        // After one object has failed to load, the remaining rows are passed over without creating
        // objects, and the call as a whole fails.
        auto object = loaded ? descriptor.createTransient() : nullptr;
        if (!object || !object->loadValuesFromResultRow(s)) {
            loaded = false;
            return;
        }
        const auto found = positions.find(int32_t(object->oid()));
        if (found == positions.end())
            return;
        // Must come before the move below, which leaves object empty.
        if (cached)
            cached->addObject(*object, EXLocator{descriptor.tag(), object->oid()});
        // An id asked for twice gets its object at the last position only.
        objects[found->second] = std::move(object);
    });
    if (!complete)
        broker.failedWith(*statement);
    if (!complete || !loaded)
        return std::nullopt;
    return objects;
}

// Loads any number of ids in portions of 100, so 250 ids take calls of 100, 100 and 50. The
// portions are joined in order, keeping slot i for oids[i]. One failed portion discards the whole
// result; no ids give an empty list, not a failure.
std::optional<EXObjectList> EXPersistenceManager::loadObjectsForDescriptor(
    EXBroker& broker, const EXPersistentObjectDescriptor& descriptor,
    const std::vector<int64_t>& oids)
{
    EXObjectList objects;
    objects.reserve(oids.size());
    for (size_t start = 0; start < oids.size(); start += size_t(kBulkLoadLimit)) {
        const size_t end = std::min(oids.size(), start + size_t(kBulkLoadLimit));
        auto chunk = bulkLoadObjectsForDescriptor(
            broker, descriptor, std::vector<int64_t>(oids.begin() + long(start),
                                                     oids.begin() + long(end)));
        if (!chunk)
            return std::nullopt;
        objects.insert(objects.end(), chunk->begin(), chunk->end());
    }
    return objects;
}
