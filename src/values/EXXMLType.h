// EXXMLType: the value types that EXXMLWriter writes and EXXMLScanner reads as element content,
// and the map type that names enumeration values.
#pragma once

#include "values/EXBimap.h"

#include <QString>

#include <cstdint>

enum EXXMLType : int64_t {
    EXXMLTypeUndefined = 0, // cannot be written or read; both log an error
    EXXMLTypeString = 1,    // the text (as CDATA when the writer always writes strings so)
    EXXMLTypeCDATA = 2,     // the text in a CDATA section
    EXXMLTypeBool = 3,      // "true" or "false"
    EXXMLTypeInt64 = 4,     // decimal
    EXXMLTypeDouble = 5,    // six decimals
    EXXMLTypeDate = 6,      // "yyyy-MM-dd'T'HH:mm:ss'Z'" in UTC
    EXXMLTypeDateOnly = 7,  // "yyyy-MM-dd"
    EXXMLTypeTimeOnly = 8,  // "HH:mm:ss"
    EXXMLTypeEnum = 9,      // the name a map holds for the number
};

// Enumeration numbers and their names.
using EXXMLEnumMap = EXBimap<int64_t, QString>;
