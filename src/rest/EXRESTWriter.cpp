/*
 * Builds REST XML as strings and passes each finished piece to the virtual appendText, which
 * decides where it goes. The text of values comes from EXRESTFormat, for bare values and value
 * elements alike. Larger structures are composed of smaller ones: an array or row set is a start
 * tag, its items and an end tag. Objects take another path, writing themselves through an adaptor
 * into a buffer of their own first.
 */
#include "rest/EXRESTWriter.h"

#include "storage/EXResultSet.h"
#include "rest/EXRESTContent.h"
#include "rest/EXRESTFormat.h"

namespace {

// Characters set aside for one object's text: a task with short texts takes about a thousand.
constexpr qsizetype kObjectTextReserve = 1024;

} // namespace

// Nothing records which elements are open, so the caller must write the matching end tag itself.
// The name is not escaped and has to be a valid XML name already.
void EXRESTWriter::appendStartElement(const QString& name)
{
    appendText(QLatin1Char('<') + name + QLatin1Char('>'));
}

void EXRESTWriter::appendStartElement(const QString& name, const QMap<QString, QString>&)
{
    appendStartElement(name);
}

void EXRESTWriter::appendEndElement(const QString& name)
{
    appendText(QLatin1String("</") + name + QLatin1Char('>'));
}

void EXRESTWriter::appendElement(const QString& name)
{
    appendText(QLatin1Char('<') + name + QLatin1String("/>"));
}

void EXRESTWriter::appendStringValue(const QString& value)
{
    if (!value.isEmpty())
        appendText(EXRESTFormat::cdataText(value));
}

void EXRESTWriter::appendIntegerValue(int64_t value)
{
    appendText(EXRESTFormat::integerText(value));
}

void EXRESTWriter::appendBooleanValue(bool value)
{
    appendText(EXRESTFormat::booleanText(value));
}

void EXRESTWriter::appendDateValue(const QDateTime& date)
{
    if (date.isValid())
        appendText(EXRESTFormat::dateText(date));
}

void EXRESTWriter::appendRGBColorValue(int64_t rgb)
{
    appendText(EXRESTFormat::rgbColorText(rgb));
}

// An empty value is not skipped here as in appendStringValue: the element is written in any case,
// around whatever cdataText gives for it.
void EXRESTWriter::appendValueElementStringValue(const QString& name, const QString& value)
{
    appendText(EXRESTFormat::valueElement(name, EXRESTFormat::cdataText(value)));
}

void EXRESTWriter::appendValueElementIntegerValue(const QString& name, int64_t value)
{
    appendText(EXRESTFormat::valueElement(name, EXRESTFormat::integerText(value)));
}

void EXRESTWriter::appendValueElementBooleanValue(const QString& name, bool value)
{
    appendText(EXRESTFormat::valueElement(name, EXRESTFormat::booleanText(value)));
}

void EXRESTWriter::appendValueElementDateValue(const QString& name, const QDateTime& date)
{
    appendText(EXRESTFormat::valueElement(name, EXRESTFormat::dateText(date)));
}

void EXRESTWriter::appendValueElementRGBColorValue(const QString& name, int64_t rgb)
{
    appendText(EXRESTFormat::valueElement(name, EXRESTFormat::rgbColorText(rgb)));
}

void EXRESTWriter::appendIntegerArrayItems(
    const std::vector<int64_t>& values, const QString& element)
{
    // Collects the items so that appendText is called once for the whole list. An empty list
    // passes on an empty string, so appendArrayElementIntegerValues still writes both tags, as in
    // "<ids></ids>".
    QString text;
    for (const int64_t value : values)
        text += EXRESTFormat::valueElement(element, EXRESTFormat::integerText(value));
    appendText(text);
}

void EXRESTWriter::appendArrayElementIntegerValues(
    const QString& name, const std::vector<int64_t>& values, const QString& item)
{
    appendStartElement(name);
    appendIntegerArrayItems(values, item);
    appendEndElement(name);
}

void EXRESTWriter::appendIntegerResultSetItems(const EXResultSet& rows)
{
    QString text;
    for (const EXResultRow& row : rows.rows()) {
        text += QLatin1String("<row>");
        // Cells are converted with toLongLong() whatever the column holds; a row of 7 and 9
        // becomes "<row><int>7</int><int>9</int></row>".
        for (int c = 0; c < row.columns(); ++c)
            text += EXRESTFormat::valueElement(QStringLiteral("int"),
                EXRESTFormat::integerText(row.objectForColumn(c).toLongLong()));
        text += QLatin1String("</row>");
    }
    appendText(text);
}

void EXRESTWriter::appendResultSetElement(const QString& name, const EXResultSet& rows)
{
    appendStartElement(name);
    appendIntegerResultSetItems(rows);
    appendEndElement(name);
}

void EXRESTWriter::appendObject(const EXRESTSerializable& object, EXRESTAdaptor& adaptor)
{
    // The object writes into a local buffer, so appendText receives its XML as one piece once
    // writeObject has returned.
    EXRESTContent content;
    content.reserve(kObjectTextReserve);
    adaptor.writeObject(object, content);
    appendText(content.content());
}
