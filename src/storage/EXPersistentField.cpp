/*
 * Maps field type codes to SQL column type words; several codes share one word, so the word alone
 * doesn't tell which code a field has.
 */
#include "storage/EXPersistentField.h"

QString EXPersistentField::columnTypeForFieldType(int32_t type)
{
    switch (type) {
    case EXFieldTypeBoolean:
    case EXFieldTypeInteger:
    case EXFieldTypeObjectId:
    case EXFieldTypeDateOnly:
        return QStringLiteral("integer");
    case EXFieldTypeDouble:
    case EXFieldTypeTimestamp:
        return QStringLiteral("double");
    case EXFieldTypeString:
    case EXFieldTypeStringArray:
        return QStringLiteral("varchar");
    case EXFieldTypeBlob:
        return QStringLiteral("blob");
    default:
        return QString();
    }
}
