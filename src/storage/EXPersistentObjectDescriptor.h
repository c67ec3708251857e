// EXPersistentObjectDescriptor: the description of a stored class (table name, tag and ordered
// typed fields) from which the engine generates all of its SQL. Descriptors are process-wide
// singletons made on first use by their class and never destroyed.
#pragma once

#include "storage/EXPersistentField.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class EXBroker;
class EXPersistentObject;

class EXPersistentObjectDescriptor {
public:
    // Name "persistent_object", tag 0, and the base fields oid (unique), created, modified.
    EXPersistentObjectDescriptor();
    virtual ~EXPersistentObjectDescriptor() = default;
    EXPersistentObjectDescriptor(const EXPersistentObjectDescriptor&) = delete;
    EXPersistentObjectDescriptor& operator=(const EXPersistentObjectDescriptor&) = delete;

    void addField(const EXPersistentField& field);
    void addFieldWithName(const QString& name, int32_t type);
    void addFieldWithName(const QString& name, int32_t type, bool indexed);
    void addFieldWithName(const QString& name, int32_t type, bool unique, int64_t schemaVersion);
    void addFieldWithNameTypeFullTextIndexed(const QString& name, int32_t type, bool fullTextIndexed);

    // An index over several fields, created with the table as prefix + name + "_" + `name` +
    // "_idx" on the fields' columns in the order given. A non-empty `where` (SQL over the
    // columns) makes it a partial index of the rows it selects.
    void addCompositeIndex(const QString& name, const QStringList& fieldNames,
                           const QString& where = QString());
    struct CompositeIndex {
        QString name;
        QStringList fieldNames;
        QString where; // empty: every row
    };
    const std::vector<CompositeIndex>& compositeIndexes() const { return compositeIndexes_; }
    // "CREATE INDEX IF NOT EXISTS ..." of `index` on `table` (columns with the schema prefix).
    static QString compositeIndexStatement(const QString& table, const CompositeIndex& index);
    // The name that statement gives the index.
    static QString compositeIndexName(const QString& table, const CompositeIndex& index);

    int countFields() const { return int(fields_.size()); }
    const EXPersistentField& fieldAtIndex(int index) const { return fields_.at(size_t(index)); }
    const std::vector<EXPersistentField>& fields() const { return fields_; }
    int countFullTextIndexedFields() const;
    const QString& name() const { return name_; }
    int64_t tag() const { return tag_; }

    // The schema prefix followed by `name`.
    static QString addPrefix(const QString& name);
    // The table name: schema prefix + descriptor name.
    QString tableName() const { return addPrefix(name_); }

    // A new empty object of the described class; null in the base.
    virtual std::shared_ptr<EXPersistentObject> createTransient() const { return nullptr; }
    virtual bool isSynced() const { return false; }
    // Brings this class's table from `version` to the current schema; true in the base.
    virtual bool upgradeSchemaPartFromVersion(EXBroker& broker, int64_t version) const;

protected:
    void setName(const QString& name) { name_ = name; }
    void setTag(int64_t tag) { tag_ = tag; }

private:
    QString name_;
    int64_t tag_ = 0;
    std::vector<EXPersistentField> fields_;
    std::vector<CompositeIndex> compositeIndexes_;
    mutable int fullTextCount_ = -1; // computed on first use, cleared when a field is added
};
