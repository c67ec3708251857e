/*
 * Writes model values as typed XML elements and maps model keys to the service's element names.
 * Each append method turns its value into text, picks the element name and hands both to
 * appendTypedField, which writes start tag, text and end tag in that order. The name lookup is
 * static, so code that reads replies can use the same mapping without an adaptor object. Without a
 * current content, the writing methods do nothing.
 */
#include "syncclient/BVCloudAdaptor.h"

#include "rest/EXRESTContent.h"
#include "rest/EXRESTFormat.h"

#include <QHash>

namespace {

using Kind = EXRESTAdaptor::ValueKind;

const QHash<QString, QString>& integerNames()
{
    // Built on the first call and kept for the life of the program, so the returned reference, and
    // the pointer cloudElementName takes to it, stay valid.
    static const QHash<QString, QString> names {
        {QStringLiteral("masterId"), QStringLiteral("id")},
        {QStringLiteral("categoryRef"), QStringLiteral("category-id")},
        {QStringLiteral("projectRef"), QStringLiteral("project-id")},
        {QStringLiteral("outlineLevel"), QStringLiteral("outline-level")},
        {QStringLiteral("assignedToRef"), QStringLiteral("assigned-to-id")},
        {QStringLiteral("repeatFrequency"), QStringLiteral("repeat-frequency")},
        {QStringLiteral("repeatInterval"), QStringLiteral("repeat-interval")},
        {QStringLiteral("repeatOccurrences"), QStringLiteral("repeat-occurrences")},
    };
    return names;
}

const QHash<QString, QString>& stringNames()
{
    static const QHash<QString, QString> names {
        {QStringLiteral("assignedToName"), QStringLiteral("assigned-to-name")},
    };
    return names;
}

const QHash<QString, QString>& dateNames()
{
    static const QHash<QString, QString> names {
        {QStringLiteral("created"), QStringLiteral("created-at")},
        {QStringLiteral("modified"), QStringLiteral("updated-at")},
        {QStringLiteral("statusChanged"), QStringLiteral("status-changed")},
    };
    return names;
}

} // namespace

void BVCloudAdaptor::contentAppendStartElement(const QString& name, const QString& typeInfo,
                                               bool nilInfo)
{
    if (!content())
        return;
    content()->appendRawString(
        nilInfo ? QStringLiteral("<%1 type=\"%2\" nil=\"true\">").arg(name, typeInfo)
                : QStringLiteral("<%1 type=\"%2\">").arg(name, typeInfo));
}

void BVCloudAdaptor::appendInteger(int64_t value, const QString& key)
{
    appendTypedField(elementNameForKey(key, Kind::Integer), QStringLiteral("integer"), false,
                     EXRESTFormat::integerText(value));
}

void BVCloudAdaptor::appendDate(const QDateTime& date, const QString& key)
{
    // An invalid date is still written, marked nil, instead of being left out.
    appendTypedField(elementNameForKey(key, Kind::Date), QStringLiteral("datetime"),
                     !date.isValid(), EXRESTFormat::dateText(date));
}

void BVCloudAdaptor::appendBoolean(bool value, const QString& key)
{
    appendTypedField(key, QStringLiteral("boolean"), false, EXRESTFormat::booleanText(value));
}

// The kind selects the table, and the key itself is the lookup's default, so an unlisted key
// passes through unchanged. For example, "projectRef" gives "project-id" as an integer but stays
// "projectRef" as a string, because the string table does not list it.
QString BVCloudAdaptor::cloudElementName(const QString& key, ValueKind kind)
{
    const QHash<QString, QString>* names = nullptr;
    switch (kind) {
    case Kind::Integer:
        names = &integerNames();
        break;
    case Kind::String:
        names = &stringNames();
        break;
    case Kind::Date:
        names = &dateNames();
        break;
    default:
        return key;
    }
    return names->value(key, key);
}

QString BVCloudAdaptor::elementNameForKey(const QString& key, ValueKind kind) const
{
    return cloudElementName(key, kind);
}

void BVCloudAdaptor::appendTypedField(const QString& name, const QString& type, bool nil,
                                      const QString& text)
{
    if (!content())
        return;
    // The start and end tags must get the same, already translated name, or the element would not
    // be well formed.
    contentAppendStartElement(name, type, nil);
    content()->appendRawString(text);
    content()->appendEndElement(name);
}
