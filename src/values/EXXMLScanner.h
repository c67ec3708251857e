// EXXMLScanner: reads one element's text back as a typed value (EXXMLType), by the rules
// EXXMLWriter writes it with.
#pragma once

#include "values/EXDateOnly.h"
#include "values/EXTimeOnly.h"
#include "values/EXXMLDateFormatter.h"
#include "values/EXXMLType.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

// Every typed scan first tries scanNilContent: empty text reads as an absent value (nullopt, a
// null string, an invalid date) and answers true. A scan that answers false leaves its
// out-argument as it was.
class EXXMLScanner {
public:
    // The element text, trimmed of white space and line breaks at both ends.
    explicit EXXMLScanner(const QString& text);

    const QString& string() const { return string_; }

    // The formatter of points in time that writer and scanner share.
    static EXXMLDateFormatter& isoDateFormatter() { return EXXMLDateFormatter::shared(); }

    // True when the text is empty.
    bool scanNilContent() const { return string_.isEmpty(); }
    // Always true: a null string for empty text, else the text.
    bool scanStringContent(QString* value) const;
    // Exactly "true" or "false".
    bool scanBoolContent(std::optional<bool>* value) const;
    // An optionally signed decimal number at the start of the text (what follows is ignored),
    // clamped to the 64-bit range; false when the text starts with no number.
    bool scanInt64Content(std::optional<int64_t>* value) const;
    // A decimal number with optional fraction and exponent at the start of the text (what
    // follows is ignored), whatever the locale; an overflow gives an infinity.
    bool scanDoubleContent(std::optional<double>* value) const;
    // "yyyy-MM-dd'T'HH:mm:ss'Z'", the whole text.
    bool scanDateContent(QDateTime* value) const;
    // The date-only and time-only text forms.
    bool scanDateOnlyContent(std::optional<EXDateOnly>* value) const;
    bool scanTimeOnlyContent(std::optional<EXTimeOnly>* value) const;
    // The number `map` holds for the text as a name; false when it holds none. Without a map,
    // the integer scan.
    bool scanEnumContent(std::optional<int64_t>* value, const EXXMLEnumMap* map) const;

    // Dispatches on the type (string and CDATA both read a string) into a QVariant holding a
    // QString, bool, qint64, double, QDateTime, EXDateOnly or EXTimeOnly; a null QVariant for an
    // absent value. Type 0 logs "ERROR: EXXMLTypeUndefined cannot be scanned"; it and unknown
    // types answer false.
    bool scanValueContent(QVariant* value, int64_t type, const EXXMLEnumMap* map = nullptr) const;

private:
    QString string_;
};
