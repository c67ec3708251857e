// EXPersistentField: one typed field of a stored-class descriptor, and the field type codes that
// decide its SQL column type and the value kind it is bound and read as.
#pragma once

#include <QString>

#include <cstdint>

enum EXFieldType : int32_t {
    EXFieldTypeBoolean = 1,     // integer column
    EXFieldTypeInteger = 2,     // integer column
    EXFieldTypeDouble = 3,      // double column
    EXFieldTypeString = 4,      // varchar column
    EXFieldTypeTimestamp = 5,   // double column
    EXFieldTypeObjectId = 6,    // integer column: an object id or a reference to one
    EXFieldTypeBlob = 7,        // blob column
    EXFieldTypeStringArray = 8, // varchar column
    EXFieldTypeDateOnly = 9,    // integer column
};

class EXPersistentField {
public:
    EXPersistentField(const QString& name, int32_t type) : name_(name), type_(type) {}
    EXPersistentField(const QString& name, int32_t type, bool indexed)
        : name_(name), type_(type), indexed_(indexed) {}
    // A unique field is always indexed. The schema version is kept but never consulted.
    EXPersistentField(const QString& name, int32_t type, bool unique, int64_t schemaVersion)
        : name_(name), type_(type), unique_(unique), indexed_(unique),
          schemaVersion_(schemaVersion) {}
    static EXPersistentField fullTextIndexed(const QString& name, int32_t type, bool flag)
    {
        EXPersistentField field(name, type);
        field.fullTextIndexed_ = flag;
        return field;
    }

    const QString& name() const { return name_; }
    int32_t type() const { return type_; }
    bool unique() const { return unique_; }
    bool indexed() const { return indexed_; }
    bool isFullTextIndexed() const { return fullTextIndexed_; }
    int64_t schemaVersion() const { return schemaVersion_; }

    // "integer", "double", "varchar" or "blob"; a null string for an unknown type code.
    static QString columnTypeForFieldType(int32_t type);

private:
    QString name_;
    int32_t type_;
    bool unique_ = false;
    bool indexed_ = false;
    bool fullTextIndexed_ = false;
    int64_t schemaVersion_ = 0;
};
