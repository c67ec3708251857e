/*
 * Collects the ordered fields and composite indexes of a stored class and turns the indexes into
 * SQL. The base constructor runs first, so fields added by a derived constructor follow oid,
 * created and modified, which matches the order in which objects bind and read. Every way of
 * adding a field ends in addField, where the cached full-text count is reset.
 */
#include "storage/EXPersistentObjectDescriptor.h"

#include "storage/EXPersistenceManager.h"

#include <algorithm>

EXPersistentObjectDescriptor::EXPersistentObjectDescriptor()
    : name_(QStringLiteral("persistent_object"))
{
    // The fourth argument selects the overload whose flag means unique, which also makes oid
    // indexed; with three arguments the same `true` would mean indexed only.
    addFieldWithName(QStringLiteral("oid"), EXFieldTypeObjectId, true, 0);
    addFieldWithName(QStringLiteral("created"), EXFieldTypeTimestamp);
    addFieldWithName(QStringLiteral("modified"), EXFieldTypeTimestamp);
}

void EXPersistentObjectDescriptor::addField(const EXPersistentField& field)
{
    fields_.push_back(field);
    // A negative count means stale; without this reset, a full-text field added after the first
    // count would be missed.
    fullTextCount_ = -1;
}

void EXPersistentObjectDescriptor::addFieldWithName(const QString& name, int32_t type)
{
    addField(EXPersistentField(name, type, false, 0));
}

void EXPersistentObjectDescriptor::addFieldWithName(const QString& name, int32_t type,
                                                    bool indexed)
{
    addField(EXPersistentField(name, type, indexed));
}

void EXPersistentObjectDescriptor::addFieldWithName(const QString& name, int32_t type,
                                                    bool unique, int64_t schemaVersion)
{
    addField(EXPersistentField(name, type, unique, schemaVersion));
}

void EXPersistentObjectDescriptor::addFieldWithNameTypeFullTextIndexed(const QString& name,
                                                                   int32_t type,
                                                                   bool fullTextIndexed)
{
    addField(EXPersistentField::fullTextIndexed(name, type, fullTextIndexed));
}

void EXPersistentObjectDescriptor::addCompositeIndex(const QString& name,
                                                     const QStringList& fieldNames,
                                                     const QString& where)
{
    compositeIndexes_.push_back({name, fieldNames, where});
}

int EXPersistentObjectDescriptor::countFullTextIndexedFields() const
{
    // Zero is a valid cached result, so a class without full-text fields is also counted just
    // once.
    if (fullTextCount_ < 0)
        fullTextCount_ = int(std::count_if(fields_.begin(), fields_.end(),
                                           [](const auto& f) { return f.isFullTextIndexed(); }));
    return fullTextCount_;
}

// With prefix "x_", table "x_note" and an index "recent" on a and b, this gives CREATE INDEX IF
// NOT EXISTS x_note_recent_idx ON x_note (x_a, x_b). An index already stored under that name is
// kept as it is, even if its fields or condition have since changed here.
QString EXPersistentObjectDescriptor::compositeIndexStatement(const QString& table,
                                                              const CompositeIndex& index)
{
    QStringList columns;
    for (const QString& field : index.fieldNames)
        columns.append(addPrefix(field));
    QString sql = QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                      .arg(compositeIndexName(table, index), table,
                           columns.join(QStringLiteral(", ")));
    // The condition is appended unaltered, so its column names must already carry the schema
    // prefix.
    if (!index.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + index.where;
    return sql;
}

QString EXPersistentObjectDescriptor::compositeIndexName(const QString& table,
                                                         const CompositeIndex& index)
{
    return QStringLiteral("%1_%2_idx").arg(table, index.name);
}

QString EXPersistentObjectDescriptor::addPrefix(const QString& name)
{
    return EXPersistenceManager::schemaPrefix() + name;
}

bool EXPersistentObjectDescriptor::upgradeSchemaPartFromVersion(EXBroker&, int64_t) const
{
    return true;
}
