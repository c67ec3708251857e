// EXPersistenceManager: DDL generated from descriptors, batch copies, renewal and upgrade helpers.
#include "storage/EXPersistenceManager.h"

#include "core/Log.h"
#include "storage/EXPersistentObjectDescriptor.h"
#include "storage/EXStatement.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Turns descriptors into SQL for tables, indexes and full-text tables, and runs it through the
// schema broker. A suffix selects a temporary copy of a table, and an empty suffix means the
// permanent one. Renewal builds on this: it creates fresh tables under the new suffix, copies the
// rows in batches, swaps the names by renaming, drops the old tables and then restores the
// indexes. Field order in the descriptor ties selected columns, placeholders and bound values
// together throughout. The upgrade helpers look at the columns a table really has, so that adding
// a column already there does no harm.
const QString kNewSuffix = QStringLiteral("_new");
const QString kOldSuffix = QStringLiteral("_old");
// Upper limit for the rows that a copy holds in memory at a time.
constexpr int64_t kCopyBatchSize = 100;

QString column(const EXPersistentField& field)
{
    return EXPersistentObjectDescriptor::addPrefix(field.name());
}

// The descriptor's fields in field order, restricted to `columns` when given.
std::vector<const EXPersistentField*> selectedFields(
    const EXPersistentObjectDescriptor& descriptor, const std::optional<QStringList>& columns)
{
    // The pointers refer to the descriptor's own fields, so the result must not outlive the
    // descriptor. Names in columns carry the prefix. No list selects every field, whereas a list
    // that is given but empty selects none.
    std::vector<const EXPersistentField*> fields;
    for (const auto& field : descriptor.fields())
        if (!columns || columns->contains(column(field)))
            fields.push_back(&field);
    return fields;
}

QString joinedColumns(const std::vector<const EXPersistentField*>& fields)
{
    QStringList names;
    for (const auto* field : fields)
        names.append(column(*field));
    return names.join(QStringLiteral(", "));
}

// Takes the next column of the current row, so fields must be read in the order they were
// selected. A missing string, date, blob or array becomes an invalid QVariant, which bindValue
// later writes as absent; booleans, integers and doubles are taken as they are read.
QVariant readValue(EXStatement& statement, int32_t type)
{
    switch (type) {
    case EXFieldTypeBoolean:
        return statement.readBoolean();
    case EXFieldTypeInteger:
    case EXFieldTypeObjectId:
        return QVariant::fromValue<qint64>(statement.readInteger());
    case EXFieldTypeDouble:
        return statement.readDouble();
    case EXFieldTypeString: {
        const QString value = statement.readString();
        // Null and empty differ here: an empty string that is not null stays a string, so the copy
        // does not turn it into a missing value.
        return value.isNull() ? QVariant() : QVariant(value);
    }
    case EXFieldTypeTimestamp: {
        const QDateTime value = statement.readTimestamp();
        return value.isValid() ? QVariant(value) : QVariant();
    }
    case EXFieldTypeBlob: {
        const QByteArray value = statement.readBlob();
        return value.isNull() ? QVariant() : QVariant(value);
    }
    case EXFieldTypeStringArray: {
        const auto value = statement.readStringArray();
        return value ? QVariant(*value) : QVariant();
    }
    case EXFieldTypeDateOnly: {
        const auto value = statement.readDateOnly();
        return value ? QVariant::fromValue(*value) : QVariant();
    }
    default:
        statement.readInteger(); // skip the column
        return QVariant();
    }
}

// Counterpart of readValue. Absent numbers are written as 0 and absent booleans as false, while
// the other known types are handed on as a null or empty optional value.
void bindValue(EXStatement& statement, int32_t type, const QVariant& value)
{
    const bool absent = !value.isValid() || value.isNull();
    switch (type) {
    case EXFieldTypeBoolean:
        statement.bindBoolean(!absent && value.toBool());
        break;
    case EXFieldTypeDouble:
        statement.bindDouble(absent ? 0.0 : value.toDouble());
        break;
    case EXFieldTypeString:
        statement.bindString(absent ? QString() : value.toString());
        break;
    case EXFieldTypeTimestamp:
        statement.bindTimestamp(absent ? QDateTime() : value.toDateTime());
        break;
    case EXFieldTypeBlob:
        statement.bindBlob(absent ? QByteArray() : value.toByteArray());
        break;
    case EXFieldTypeStringArray:
        statement.bindStringArray(absent ? std::nullopt
                                         : std::optional<QStringList>(value.toStringList()));
        break;
    case EXFieldTypeDateOnly:
        statement.bindDateOnly(absent ? std::nullopt
                                      : std::optional<EXDateOnly>(value.value<EXDateOnly>()));
        break;
    case EXFieldTypeInteger:
    case EXFieldTypeObjectId:
        statement.bindInteger(absent ? 0 : value.toLongLong());
        break;
    default:
        // Unknown types bind nothing, leaving the placeholder NULL.
        break;
    }
}

// CREATE INDEX statements for the indexed fields but oid and for the composite indexes, always
// on the permanent table.
QStringList indexStatements(const EXPersistentObjectDescriptor& descriptor)
{
    // A field modified of table t gives the index t_modified_idx: the index name uses the bare
    // field name, the indexed column the prefixed one. oid is left out because, as SQLite's
    // integer primary key, it needs no index of its own. IF NOT EXISTS lets the statements be run
    // again.
    const QString table = descriptor.tableName();
    QStringList statements;
    for (const auto& field : descriptor.fields())
        if (field.indexed() && field.name() != QLatin1String("oid"))
            statements.append(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                                  .arg(table + QLatin1Char('_') + field.name()
                                           + QStringLiteral("_idx"),
                                       table, column(field)));
    for (const auto& index : descriptor.compositeIndexes())
        statements.append(EXPersistentObjectDescriptor::compositeIndexStatement(table, index));
    return statements;
}

} // namespace

QString EXPersistenceManager::sqlFullTextTableForDescriptor(
    const EXPersistentObjectDescriptor& descriptor)
{
    // No temporary suffix enters this name, so the copies made during a renewal share the
    // full-text table of the permanent one.
    return QStringLiteral("%1%2_fts").arg(schemaPrefix(), descriptor.name());
}

QString EXPersistenceManager::sqlFullTextFieldForName(
    const QString& name, const EXPersistentObjectDescriptor& descriptor)
{
    // For a descriptor note and a field title this is the schema prefix followed by
    // note_fts_title.
    return QStringLiteral("%1%2_fts_%3").arg(schemaPrefix(), descriptor.name(), name);
}

QString EXPersistenceManager::sqlSelectAllFieldsOfDescriptor(
    const EXPersistentObjectDescriptor& descriptor)
{
    return joinedColumns(selectedFields(descriptor, std::nullopt));
}

// Gives " ( a, b ) VALUES ( ?, ? )" for two fields, with prefixed names. rawPersistObject inserts
// another column into this text by looking for " ) VALUES" and counting back from the end, so the
// spacing and the final bracket must stay as they are.
QString EXPersistenceManager::sqlInsertIntoFieldsOfDescriptor(
    const EXPersistentObjectDescriptor& descriptor, bool includeOid)
{
    QStringList names, marks;
    for (const auto& field : descriptor.fields()) {
        if (!includeOid && field.name() == QLatin1String("oid"))
            continue;
        names.append(column(field));
        marks.append(QStringLiteral("?"));
    }
    return QStringLiteral(" ( ") + names.join(QStringLiteral(", ")) + QStringLiteral(" ) VALUES ( ")
        + marks.join(QStringLiteral(", ")) + QStringLiteral(" )");
}

QString EXPersistenceManager::sqlInsertIntoFullTextIndexedFieldsOfDescriptor(
    const EXPersistentObjectDescriptor& descriptor)
{
    // With docid always in front, each field can simply add a comma and its name. Whoever binds
    // the values has to give the id first.
    QString names = QStringLiteral(" ( docid");
    QString marks = QStringLiteral("?");
    for (const auto& field : descriptor.fields()) {
        if (!field.isFullTextIndexed())
            continue;
        names += QStringLiteral(", ") + sqlFullTextFieldForName(field.name(), descriptor);
        marks += QStringLiteral(", ?");
    }
    return names + QStringLiteral(" ) VALUES ( ") + marks + QStringLiteral(" )");
}

// The result is valid SQL only with at least one full-text field; rawSaveObject checks that before
// it asks for the text. The WHERE clause is left to the caller.
QString EXPersistenceManager::sqlUpdateFullTextIndexedFieldsOfDescriptor(
    const EXPersistentObjectDescriptor& descriptor)
{
    QStringList assignments;
    for (const auto& field : descriptor.fields())
        if (field.isFullTextIndexed())
            assignments.append(sqlFullTextFieldForName(field.name(), descriptor)
                               + QStringLiteral(" = ?"));
    return QStringLiteral(" SET ") + assignments.join(QStringLiteral(", "));
}

// Runs one statement through the schema broker and gives false when there is no such broker. A new
// statement is used per call, as schema changes are not repeated like object writes.
bool EXPersistenceManager::executeSchemaStatement(const QString& sql)
{
    auto broker = schemaBroker();
    if (!broker)
        return false;
    platform::logf("SQL: %s", qUtf8Printable(sql));
    auto statement = broker->createStatement();
    return statement->prepareAndExecute(sql);
}

// Creates the table, then its indexes, then the full-text table, stopping at the first failure.
// The texts are put together before the first one is executed, so a field of unknown type fails
// the call with nothing created.
bool EXPersistenceManager::createSchemaPart(const EXPersistentObjectDescriptor& descriptor,
                                            const QString& temporarySuffix)
{
    const QString table = descriptor.tableName();
    QString tableSql = QStringLiteral("CREATE TABLE ") + table + temporarySuffix
        + QStringLiteral(" ( ");
    // Index names belong to the permanent table, which a temporary copy may not match (an older
    // table lacks later columns); renewal indexes the permanent table once it is in place.
    const QStringList indexSql =
        temporarySuffix.isEmpty() ? indexStatements(descriptor) : QStringList();
    QString fullTextSql;
    const bool fullText = fullTextIndexingEnabled();
    bool first = true;
    for (const auto& field : descriptor.fields()) {
        const QString type = EXPersistentField::columnTypeForFieldType(field.type());
        if (type.isNull())
            return false;
        if (!first)
            tableSql += QStringLiteral(", ");
        first = false;
        tableSql += column(field) + QLatin1Char(' ') + type;
        // AUTOINCREMENT makes SQLite keep the highest id ever used in sqlite_sequence, so ids of
        // deleted rows are not given out again. nextFreeOid reads that same table.
        if (field.name() == QLatin1String("oid"))
            tableSql += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
        if (fullText && field.isFullTextIndexed()) {
            // The first full-text field opens the statement and later ones add a comma. The text
            // is left open until the tokenizer is appended at the end, and it stays empty if no
            // field is indexed.
            if (fullTextSql.isEmpty())
                fullTextSql = QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts4( ")
                                  .arg(sqlFullTextTableForDescriptor(descriptor));
            else
                fullTextSql += QStringLiteral(", ");
            fullTextSql += sqlFullTextFieldForName(field.name(), descriptor);
        }
    }
    tableSql += QStringLiteral(" )");
    // There is no IF NOT EXISTS on the table, so creating one that is already there fails. That is
    // why createSchemaPartIfMissing looks first and renewSchema clears leftovers.
    if (!executeSchemaStatement(tableSql))
        return false;
    for (const QString& sql : indexSql)
        if (!executeSchemaStatement(sql))
            return false;
    // An existing full-text table is kept, which matters when a temporary copy is created: its
    // permanent table already has one.
    if (!fullTextSql.isEmpty())
        return executeSchemaStatement(fullTextSql + QStringLiteral(", tokenize=unicode61 )"));
    return true;
}

bool EXPersistenceManager::createSchemaPartIfMissing(const EXPersistentObjectDescriptor& descriptor)
{
    // An existing table counts as done whatever its columns are; it is not compared with the
    // descriptor.
    return tableExists(descriptor.tableName()) || createSchemaPart(descriptor);
}

bool EXPersistenceManager::dropSchemaPart(const EXPersistentObjectDescriptor& descriptor,
                                          const QString& temporarySuffix)
{
    // SQLite drops the table's indexes along with it. The full-text table is a table of its own
    // and stays.
    return executeSchemaStatement(QStringLiteral("DROP TABLE ") + descriptor.tableName()
                                  + temporarySuffix);
}

bool EXPersistenceManager::renameSchemaPart(const EXPersistentObjectDescriptor& descriptor,
                                            const QString& fromSuffix, const QString& toSuffix)
{
    // Null and empty suffix both stand for the permanent name and compare equal in Qt, so a rename
    // of a table to itself is refused before any SQL is run.
    if ((fromSuffix.isNull() && toSuffix.isNull()) || fromSuffix == toSuffix)
        return false;
    const QString table = descriptor.tableName();
    return executeSchemaStatement(QStringLiteral("ALTER TABLE ") + table + fromSuffix
                                  + QStringLiteral(" RENAME TO ") + table + toSuffix);
}

// With its sequence row gone, SQLite continues after the highest id still in the table, or at 1 if
// the table is empty. The row is found by the full table name, suffix included.
bool EXPersistenceManager::resetAutoIncrementForSchemaPart(
    const EXPersistentObjectDescriptor& descriptor, const QString& temporarySuffix)
{
    auto broker = schemaBroker();
    if (!broker)
        return false;
    auto statement = broker->createStatement();
    if (!statement->prepareSQL(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?;")))
        return false;
    statement->bindString(descriptor.tableName() + temporarySuffix);
    return statement->execute();
}

// Reads up to batchSize rows with an id of at least fromOid, in id order. An empty list means that
// no rows are left; an empty optional means failure. The statement belongs to the caller and is
// prepared on the first call, so later calls with it must use the same descriptor, suffix and
// columns.
std::optional<QList<QVariantList>> EXPersistenceManager::selectRowsFromSchemaPart(
    const EXPersistentObjectDescriptor& descriptor, const QString& temporarySuffix,
    int64_t fromOid, int64_t batchSize, EXStatement* statement,
    const std::optional<QStringList>& columns)
{
    if (!statement)
        return std::nullopt;
    const auto fields = selectedFields(descriptor, columns);
    if (!statement->isPrepared()) {
        const QString oid = EXPersistentObjectDescriptor::addPrefix(QStringLiteral("oid"));
        if (!statement->prepareSQL(QStringLiteral("SELECT ") + joinedColumns(fields)
                                   + QStringLiteral(" FROM ") + descriptor.tableName()
                                   + temporarySuffix + QStringLiteral(" WHERE ") + oid
                                   + QStringLiteral(" >= ? ORDER BY ") + oid
                                   + QStringLiteral(" LIMIT ?"))) {
            // Closed so that it does not pass for a prepared statement in a later call.
            statement->close();
            return std::nullopt;
        }
    }
    statement->bindInteger(fromOid);
    statement->bindInteger(batchSize);
    QList<QVariantList> rows;
    const bool complete = statement->executeForEachRow([&](EXStatement& s) {
        QVariantList row;
        row.reserve(qsizetype(fields.size()));
        for (const auto* field : fields)
            row.append(readValue(s, field->type()));
        rows.append(row);
    });
    // Rows read before an error are dropped, so that a short batch is not taken for a complete
    // one.
    if (!complete)
        return std::nullopt;
    return rows;
}

// Returns the number of rows inserted, or -1. Rows ahead of the failing one have been inserted by
// then, so -1 does not mean that the table is unchanged. As with the select, the statement is
// prepared once and reused for the same table and columns.
int64_t EXPersistenceManager::insertBatchIntoSchemaPart(
    const EXPersistentObjectDescriptor& descriptor, const QString& temporarySuffix,
    const QList<QVariantList>& rows, EXStatement* statement,
    const std::optional<QStringList>& columns)
{
    if (!statement)
        return -1;
    const auto fields = selectedFields(descriptor, columns);
    if (!statement->isPrepared()) {
        QStringList marks;
        for (size_t i = 0; i < fields.size(); ++i)
            marks.append(QStringLiteral("?"));
        if (!statement->prepareSQL(QStringLiteral("INSERT INTO ") + descriptor.tableName()
                                   + temporarySuffix + QStringLiteral(" ( ")
                                   + joinedColumns(fields) + QStringLiteral(" ) VALUES ( ")
                                   + marks.join(QStringLiteral(", ")) + QStringLiteral(" )"))) {
            statement->close();
            return -1;
        }
    }
    for (const QVariantList& row : rows) {
        // A row with fewer values than there are fields is filled up with invalid values, which
        // bindValue treats as absent.
        for (size_t i = 0; i < fields.size(); ++i)
            bindValue(*statement, fields[i]->type(),
                      qsizetype(i) < row.size() ? row.at(qsizetype(i)) : QVariant());
        const bool executed = statement->execute();
        // The reset comes before the result is checked, so the statement is ready for new values
        // after a failure too.
        statement->reset();
        if (!executed)
            return -1;
    }
    return rows.size();
}

// Copies the rows batch by batch in order of id, ids included. Columns found in only one of the
// two tables are left out, so a new column in the target gets its default.
bool EXPersistenceManager::copySchemaPartData(const EXPersistentObjectDescriptor& descriptor,
                                              const QString& fromSuffix, const QString& toSuffix)
{
    const QString name = descriptor.name();
    platform::logf("   Copying data of schema part %s...", qUtf8Printable(name));
    auto broker = schemaBroker();
    if (!broker)
        return false;
    // Only the columns both tables have: an older table may lack columns added since.
    const QString table = descriptor.tableName();
    const QStringList source = columnNamesOfTable(table + fromSuffix);
    const QStringList target = columnNamesOfTable(table + toSuffix);
    QStringList shared;
    for (const auto& field : descriptor.fields())
        if (source.contains(column(field)) && target.contains(column(field)))
            shared.append(column(field));
    // With every field shared no restriction is needed. countFields must therefore count the same
    // fields that the loop above goes through.
    const std::optional<QStringList> columns =
        shared.size() == descriptor.countFields() ? std::nullopt : std::optional(shared);
    // The copy moves forward by id, so without a shared id column it cannot go past the first
    // batch; the loop then breaks off and the copy is reported as failed.
    const bool hasOid = shared.contains(EXPersistentObjectDescriptor::addPrefix("oid"));

    auto read = broker->createStatement();
    auto write = broker->createStatement();
    auto batch = selectRowsFromSchemaPart(descriptor, fromSuffix, 0, kCopyBatchSize, read.get(),
                                          columns);
    // Ids 1 to 250 are read from 0, 101, 201 and 251, and the last read finds nothing and ends the
    // loop. On an insert error the loop breaks with a batch still in hand.
    while (batch && !batch->isEmpty()) {
        if (insertBatchIntoSchemaPart(descriptor, toSuffix, *batch, write.get(), columns)
                != batch->size()
            || !hasOid)
            break;
        // Takes the first value of the last row as its id, so the descriptor has to list oid as
        // its first field. Ids are expected to fit into 32 bits.
        const int32_t lastOid = int32_t(batch->last().first().toLongLong());
        batch = selectRowsFromSchemaPart(descriptor, fromSuffix, int64_t(lastOid) + 1,
                                         kCopyBatchSize, read.get(), columns);
    }
    // Just an empty batch means that the end was reached. No batch stands for a failed read, and
    // one with rows for a failed insert.
    if (!batch || !batch->isEmpty()) {
        platform::logf("ERROR: Could not copy all data from schema part %s",
                       qUtf8Printable(name));
        return false;
    }
    platform::logf("   Data of schema part %s successfully copied.", qUtf8Printable(name));
    return true;
}

namespace {

template <typename Operation>
bool forEachDescriptor(bool reverse, Operation&& operation)
{
    // Applies the operation until one fails, leaving the earlier descriptors already processed. In
    // reverse, three descriptors are visited as 2, 1, 0. An index without a descriptor is skipped
    // and does not count as a failure.
    const int count = EXPersistenceManager::countObjectDescriptors();
    for (int i = 0; i < count; ++i) {
        const auto* descriptor =
            EXPersistenceManager::objectDescriptorAtIndex(reverse ? count - 1 - i : i);
        if (descriptor && !operation(*descriptor))
            return false;
    }
    return true;
}

} // namespace

bool EXPersistenceManager::createSchemaWithTemporarySuffix(const QString& suffix)
{
    return forEachDescriptor(false, [&](const auto& d) { return createSchemaPart(d, suffix); });
}

bool EXPersistenceManager::dropSchemaWithTemporarySuffix(const QString& suffix)
{
    // Goes through the descriptors in the opposite order of creation.
    return forEachDescriptor(true, [&](const auto& d) { return dropSchemaPart(d, suffix); });
}

bool EXPersistenceManager::renameSchemaFromTemporarySuffix(const QString& fromSuffix,
                                                           const QString& toSuffix)
{
    // A failure partway leaves some tables renamed and others not. renewSchema sorts out such a
    // mix for its two suffixes when it is next called.
    return forEachDescriptor(
        false, [&](const auto& d) { return renameSchemaPart(d, fromSuffix, toSuffix); });
}

bool EXPersistenceManager::copySchemaDataFromTemporarySuffix(const QString& fromSuffix,
                                                             const QString& toSuffix)
{
    return forEachDescriptor(
        false, [&](const auto& d) { return copySchemaPartData(d, fromSuffix, toSuffix); });
}

bool EXPersistenceManager::upgradeSchemaFromVersion(int64_t version)
{
    auto broker = schemaBroker();
    if (!broker)
        return false;
    // The descriptors share one broker and get the same starting version; what has to be done from
    // there is decided by each of them.
    return forEachDescriptor(false, [&](const auto& d) {
        return d.upgradeSchemaPartFromVersion(*broker, version);
    });
}

// Rebuilds the tables from the current descriptors while keeping their rows. Each failure returns
// at once and leaves the tables as they stand, relying on the recovery at the start of the next
// call. Full-text tables are neither copied nor renamed: ids are copied along, so their docids
// still match.
bool EXPersistenceManager::renewSchema()
{
    platform::log(QStringLiteral("INFO: Renewing database schema..."));
    // Recover from an interrupted renewal: a table renamed away whose replacement never arrived
    // comes back, and the leftovers go, so the renewal below starts from a clean state.
    const bool recovered = forEachDescriptor(false, [](const auto& d) {
        const QString table = d.tableName();
        // After a stop between the two renames the permanent name is free and both copies exist:
        // the old table gets its name back and the new one is dropped below. The new table takes
        // the permanent name only if there is no old one, which is why the name is checked again
        // in between.
        if (!tableExists(table)) {
            if (tableExists(table + kOldSuffix) && !renameSchemaPart(d, kOldSuffix, QString()))
                return false;
            if (!tableExists(table) && tableExists(table + kNewSuffix)
                && !renameSchemaPart(d, kNewSuffix, QString()))
                return false;
        }
        // Leftovers would make the CREATE TABLE or the rename to the same name fail later on. By
        // now the permanent table has been restored where that was possible, so these copies are
        // no longer needed.
        for (const QString& suffix : {kNewSuffix, kOldSuffix})
            if (tableExists(table + suffix) && !dropSchemaPart(d, suffix))
                return false;
        return true;
    });
    if (!recovered)
        return false;
    if (!createSchemaWithTemporarySuffix(kNewSuffix)) {
        platform::log(QStringLiteral("ERROR: Could not create new temporary schema"));
        return false;
    }
    // The empty suffix is the source here: rows go from the permanent tables to the new ones,
    // which have the columns of the current descriptors.
    if (!copySchemaDataFromTemporarySuffix(QString(), kNewSuffix)) {
        platform::log(QStringLiteral("ERROR: Could not copy data to new temporary schema"));
        return false;
    }
    // Frees the permanent names, which the next step needs. The old tables keep their rows until
    // the new ones are in place.
    if (!renameSchemaFromTemporarySuffix(QString(), kOldSuffix)) {
        platform::log(QStringLiteral("ERROR: Could not rename current to temporary old schema"));
        return false;
    }
    if (!renameSchemaFromTemporarySuffix(kNewSuffix, QString())) {
        platform::log(QStringLiteral("ERROR: Could not rename temporary new to permanent schema"));
        return false;
    }
    // Has to happen before the indexes are created. SQLite indexes keep their names when a table
    // is renamed, so while the old tables exist CREATE INDEX IF NOT EXISTS would find those names
    // taken and do nothing.
    if (!dropSchemaWithTemporarySuffix(kOldSuffix)) {
        platform::log(QStringLiteral("ERROR: Could not drop temporary old schema"));
        return false;
    }
    // The indexes went with the old tables; the rebuilt tables get them back.
    if (!forEachDescriptor(false, [](const auto& d) { return createIndexesForSchemaPart(d); }))
        return false;
    platform::log(QStringLiteral("INFO: Database schema renewed successfully."));
    return true;
}

// False also when there is no broker or the query fails. The name is compared with regard to case,
// unlike table names in SQL itself, so it must be spelled as it was when the table was created.
bool EXPersistenceManager::tableExists(const QString& table)
{
    auto broker = schemaBroker();
    if (!broker)
        return false;
    auto statement = broker->createStatement();
    if (!statement->prepareSQL(
            QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?")))
        return false;
    statement->bindString(table);
    return statement->execute() && statement->nextResult();
}

QStringList EXPersistenceManager::columnNamesOfTable(const QString& table)
{
    auto broker = schemaBroker();
    return broker ? columnNamesOfTable(*broker, table) : QStringList();
}

QStringList EXPersistenceManager::columnNamesOfTable(EXBroker& broker, const QString& table)
{
    QStringList names;
    auto statement = broker.createStatement();
    // pragma_table_info takes the table name as a bound value.
    if (!statement->prepareSQL(QStringLiteral("SELECT name FROM pragma_table_info(?)")))
        return names;
    statement->bindString(table);
    // A cut-off list would make present columns look missing.
    if (!statement->executeForEachRow([&](EXStatement& s) { names.append(s.readString()); }))
        return QStringList();
    return names;
}

// Runs the statements in order and stops at the first failure. It lets an upgrade run on a table
// that already has the new columns: adding such a column is skipped, and filling it is limited to
// rows without a value. Other statements run as written.
bool EXPersistenceManager::runUpgradeStatements(EXBroker& broker, const QStringList& statements)
{
    // Captures the table and the column. The space at the end means that a type must follow the
    // column name.
    static const QRegularExpression addColumn(
        QStringLiteral("^ALTER TABLE (\\w+) ADD COLUMN (\\w+) "),
        QRegularExpression::CaseInsensitiveOption);
    // Matches an UPDATE only if the word WHERE appears nowhere after SET, so a step with a
    // condition of its own is left as it is.
    static const QRegularExpression fillColumns(
        QStringLiteral("^UPDATE (\\w+) SET ((?:(?!\\bWHERE\\b).)*)$"),
        QRegularExpression::CaseInsensitiveOption);
    // Columns the table already had, whose values the step must not overwrite.
    QSet<QString> existing;
    for (const QString& sql : statements) {
        QString statement = sql;
        if (const auto match = addColumn.match(sql); match.hasMatch()) {
            if (columnNamesOfTable(broker, match.captured(1)).contains(match.captured(2))) {
                existing.insert(match.captured(2));
                continue;
            }
        } else if (const auto fill = fillColumns.match(sql); fill.hasMatch()) {
            // A step filling columns it found already there only fills rows still without
            // values (a table rebuilt ahead of its upgrade has them empty).
            QStringList assigned;
            // Takes the part before the equals sign of each assignment: a = 1, b = 2 gives a and
            // b.
            for (const QString& assignment : fill.captured(2).split(QLatin1Char(',')))
                assigned.append(assignment.section(QLatin1Char('='), 0, 0).trimmed());
            // If just some of the columns were there before, the statement runs unchanged, because
            // the newly added ones need their values in every row. For an empty list all_of is
            // true, hence the extra check below.
            const bool allExisting = std::all_of(assigned.begin(), assigned.end(),
                                                 [&](const QString& c) {
                                                     return existing.contains(c);
                                                 });
            if (allExisting && !assigned.isEmpty())
                statement += QStringLiteral(" WHERE ") + assigned.join(QStringLiteral(" IS NULL AND "))
                    + QStringLiteral(" IS NULL");
        }
        // Uses the broker passed in, not the schema broker, so the step stays on the caller's
        // connection.
        if (!broker.createStatement()->prepareAndExecute(statement))
            return false;
    }
    return true;
}

// A column that is already there counts as success, whatever its type, so the call can be
// repeated. If the columns could not be read the list is empty, and the ALTER TABLE is tried and
// decides the result.
bool EXPersistenceManager::addColumn(const QString& table, const QString& column,
                                     const QString& type)
{
    if (columnNamesOfTable(table).contains(column))
        return true;
    return executeSchemaStatement(QStringLiteral("ALTER TABLE ") + table
                                  + QStringLiteral(" ADD COLUMN ") + column + QLatin1Char(' ')
                                  + type);
}

// Works on the permanent table, so after a renewal it must wait until that table is back under its
// name. Indexes that already exist are left as they are.
bool EXPersistenceManager::createIndexesForSchemaPart(const EXPersistentObjectDescriptor& descriptor)
{
    for (const QString& sql : indexStatements(descriptor))
        if (!executeSchemaStatement(sql))
            return false;
    return true;
}
