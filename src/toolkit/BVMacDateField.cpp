// The reading of typed days lives with the values, where the quick-entry parser reads them too.
#include "toolkit/BVMacDateField.h"

#include "values/EXDateFieldParser.h"

QDateTime BVMacDateField::dateFromString(const QString& text)
{
    return EXDateFieldParser::dateFromString(text);
}
