/*
 * Rewrites free text for three places in an XML document: content, attribute values and CDATA
 * sections. A first pass checks whether the text can stay as it is; only if not does a second pass
 * build a changed copy. Both passes take their rules from replacementFor and forbiddenUnit, so a
 * new rule there reaches both, while surrogate pairs and the "]]>" split are handled in each pass
 * and must be kept in step.
 */
#include "values/EXXMLText.h"

namespace {

enum class Form { Content, Attribute, CDATA };

constexpr QChar kReplacement(QChar::ReplacementCharacter);

// The written form of one UTF-16 unit that is not part of a surrogate pair; null when it is
// written as it is.
QLatin1String replacementFor(char16_t u, Form form)
{
    // A null result means that the unit stays, and callers test for null. In CDATA nothing is
    // replaced, because a parser would read an entity reference there as plain characters.
    switch (u) {
    case u'&':
        return form == Form::CDATA ? QLatin1String() : QLatin1String("&amp;");
    case u'<':
        return form == Form::CDATA ? QLatin1String() : QLatin1String("&lt;");
    case u'>':
        return form == Form::CDATA ? QLatin1String() : QLatin1String("&gt;");
    case u'"':
        return form == Form::Attribute ? QLatin1String("&quot;") : QLatin1String();
    case u'\r':
        return form == Form::CDATA ? QLatin1String() : QLatin1String("&#13;");
    case u'\n':
        return form == Form::Attribute ? QLatin1String("&#10;") : QLatin1String();
    case u'\t':
        return form == Form::Attribute ? QLatin1String("&#9;") : QLatin1String();
    default:
        return QLatin1String();
    }
}

bool forbiddenUnit(char16_t u)
{
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF;
}

// Whether `text` can be written in `form` without any change.
bool needsNoChange(QStringView text, Form form)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0x20 && u < 0x7F) {
            // No printable ASCII unit is forbidden or a surrogate, so this branch can skip those
            // tests.
            if (!replacementFor(u, form).isNull())
                return false;
            if (form == Form::CDATA && u == u']' && text.sliced(i).startsWith(u"]]>"))
                return false;
        } else if (QChar::isHighSurrogate(u)) {
            if (i + 1 == n || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return false;
            // Steps over the low half, which would count as unpaired if looked at alone.
            ++i;
        } else if (QChar::isLowSurrogate(u) || forbiddenUnit(u)
                   || !replacementFor(u, form).isNull()) {
            return false;
        }
    }
    return true;
}

void append(QString& out, QStringView text, Form form)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // Whole pairs must be taken before the next branch, which treats each surrogate it sees as
        // unpaired.
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c.isSurrogate() || forbiddenUnit(u)) {
            out += kReplacement;
        } else if (form == Form::CDATA && u == u']' && text.sliced(i).startsWith(u"]]>")) {
            // "]]" closes this section, the ">" opens the next one.
            out += QLatin1String("]]]]><![CDATA[>");
            // With the loop's own step this passes all three characters. "a]]>b" becomes one
            // section with "a]]" and a second with ">b".
            i += 2;
        } else if (const QLatin1String entity = replacementFor(u, form); !entity.isNull()) {
            out += entity;
        } else {
            out += c;
        }
    }
}

QString written(const QString& text, Form form)
{
    if (needsNoChange(text, form))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    append(out, text, form);
    return out;
}

} // namespace

QString EXXMLText::escapedContent(const QString& text)
{
    return written(text, Form::Content);
}

QString EXXMLText::escapedAttributeValue(const QString& text)
{
    return written(text, Form::Attribute);
}

QString EXXMLText::cdataSection(const QString& text)
{
    if (text.isEmpty())
        return QString();
    QString out;
    // The 12 extra units are the 9 of the opening mark and the 3 of the closing one.
    out.reserve(text.size() + 12);
    out += QLatin1String("<![CDATA[");
    if (needsNoChange(text, Form::CDATA))
        out += text;
    else
        append(out, text, Form::CDATA);
    out += QLatin1String("]]>");
    return out;
}
