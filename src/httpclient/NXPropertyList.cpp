// NXPropertyList: the writer and the strict reader of flat dictionary property lists.
#include "httpclient/NXPropertyList.h"

#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace NXPropertyList {

QByteArray dataFromDictionary(const QVariantMap& dictionary)
{
    // QVariantMap iterates in ascending key order, so the order of insertion does not show in the
    // document.
    QByteArray data;
    QXmlStreamWriter writer(&data);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(-1); // tabs
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("plist"));
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writer.writeStartElement(QStringLiteral("dict"));
    for (auto entry = dictionary.cbegin(); entry != dictionary.cend(); ++entry) {
        writer.writeTextElement(QStringLiteral("key"), entry.key());
        const QVariant& value = entry.value();
        // The stored type picks the element name, which is all the reader has to restore the type
        // from. The integer widths share one element: an int 5 comes back as a qlonglong 5.
        switch (value.typeId()) {
        case QMetaType::Bool:
            writer.writeEmptyElement(value.toBool() ? QStringLiteral("true")
                                                    : QStringLiteral("false"));
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
            writer.writeTextElement(QStringLiteral("integer"), value.toString());
            break;
        // Seventeen significant digits are enough for a double: 0.1 is written as
        // 0.10000000000000001 and parses to the same value.
        case QMetaType::Double:
        case QMetaType::Float:
            // Round-trips exactly and never depends on the C locale.
            writer.writeTextElement(QStringLiteral("real"),
                                    QLocale::c().toString(value.toDouble(), 'g', 17));
            break;
        default:
            writer.writeTextElement(QStringLiteral("string"), value.toString());
            break;
        }
    }
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return data;
}

namespace {

// The value element the reader stands on, read whole; nullopt for another element.
std::optional<QVariant> readValue(QXmlStreamReader& reader)
{
    const QStringView name = reader.name();
    if (name == u"true" || name == u"false") {
        const bool value = name == u"true";
        // Moves on to the element's end tag, where readElementText() below also stops. The
        // caller's next readNextStartElement() depends on that position.
        reader.skipCurrentElement();
        return QVariant(value);
    }
    if (name != u"string" && name != u"integer" && name != u"real")
        return std::nullopt;
    // The name is a view into the reader's own data, which reading on may replace, so it is copied
    // before the text is read.
    const QString kind = name.toString();
    // A child element inside the value raises a reader error here, so nested content is refused.
    const QString text = reader.readElementText();
    if (reader.hasError())
        return std::nullopt;
    if (kind == u"string")
        return QVariant(text);
    bool ok = false;
    if (kind == u"integer") {
        // Text that is empty or out of range clears ok: 9223372036854775808 is one past the
        // largest value and gives nullopt. Spaces around a number are dropped, while strings above
        // keep theirs.
        const qlonglong value = QLocale::c().toLongLong(text.trimmed(), &ok);
        return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
    }
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value) ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
}

} // namespace

std::optional<QVariantMap> dictionaryFromData(const QByteArray& data)
{
    QXmlStreamReader reader(data);
    if (!reader.readNextStartElement() || reader.name() != u"plist")
        return std::nullopt;
    if (!reader.readNextStartElement() || reader.name() != u"dict")
        return std::nullopt;
    QVariantMap dictionary;
    // Each turn consumes one key and its value. The loop ends both at the dictionary's end tag and
    // on a parse error, which the check after it tells apart.
    while (reader.readNextStartElement()) {
        if (reader.name() != u"key")
            return std::nullopt;
        const QString key = reader.readElementText();
        // A key directly followed by the end of the dictionary has no start element after it and
        // fails here.
        if (reader.hasError() || !reader.readNextStartElement())
            return std::nullopt;
        const std::optional<QVariant> value = readValue(reader);
        if (!value)
            return std::nullopt;
        // A repeated key replaces the earlier value, so the last one counts.
        dictionary.insert(key, *value);
    }
    if (reader.hasError())
        return std::nullopt;
    // The dictionary's end, then the list's end and nothing else.
    while (!reader.atEnd()) {
        // Comments and white space pass, while a second element or stray text is refused. A
        // document cut off before its last end tag leaves the loop with an error, caught below.
        reader.readNext();
        if (reader.isStartElement() || (reader.isCharacters() && !reader.isWhitespace()))
            return std::nullopt;
    }
    if (reader.hasError())
        return std::nullopt;
    return dictionary;
}

} // namespace NXPropertyList
