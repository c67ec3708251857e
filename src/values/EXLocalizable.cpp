/*
 * Looks texts up by key in a table that is parsed from a compiled-in resource on first use and
 * then only read. A key the table lacks falls back to the given default or to the key itself, so a
 * lookup still yields something to show. Names of the form "${key}" are unwrapped and go through
 * the same lookup. Apart from that, collation keys are made with ICU by stripping diacritics and
 * lower-casing.
 */
#include "values/EXLocalizable.h"

#include "core/Log.h"

#include <QFile>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace {

const QHash<QString, QString>& table()
{
    // A static local is initialised once even when several threads arrive together, and nothing
    // changes it afterwards, so lookups need no lock.
    static const QHash<QString, QString> texts = [] {
        const QByteArray contents = EXLocalizable::englishTable();
        if (contents.isEmpty())
            platform::log(QStringLiteral("ERROR: The English text table is missing"));
        return EXLocalizable::parseTable(contents);
    }();
    return texts;
}

// Turns \n and \t into a line feed and a tab; a backslash before any other character gives that
// character, so \\n becomes a backslash and an n. A lone backslash at the end is kept.
QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            const QChar next = text[++i];
            if (next == u'n')
                out += u'\n';
            else if (next == u't')
                out += u'\t';
            else
                out += next;
        } else {
            out += text[i];
        }
    }
    return out;
}

QString collate(const QString& text, const icu::Locale& locale)
{
    if (text.isNull())
        return QString();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // Without ICU's normalisation data the text is only lower-cased and keeps its diacritics.
    if (U_FAILURE(status))
        return text.toLower();
    const icu::UnicodeString source(reinterpret_cast<const UChar*>(text.utf16()),
                                    int32_t(text.size()));
    const icu::UnicodeString decomposed = nfd->normalize(source, status);
    icu::UnicodeString folded;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        // Decomposed, "É" is an E followed by a combining accent; only the accent is a non-spacing
        // mark and is dropped.
        if (u_charType(c) != U_NON_SPACING_MARK)
            folded.append(c);
        // Steps over both halves of a surrogate pair.
        i += U16_LENGTH(c);
    }
    // Puts back together what the decomposition split without a mark to drop, such as Hangul
    // syllables.
    icu::UnicodeString result = nfc->normalize(folded, status);
    if (U_FAILURE(status))
        return text.toLower();
    result.toLower(locale);
    return QString(reinterpret_cast<const QChar*>(result.getBuffer()), result.length());
}

} // namespace

QByteArray EXLocalizable::englishTable()
{
    QFile file(QStringLiteral(":/brivanta/text/en.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QHash<QString, QString> EXLocalizable::parseTable(const QByteArray& contents, QStringList* problems)
{
    QHash<QString, QString> texts;
    const QString all = QString::fromUtf8(contents);
    int lineNumber = 0;
    for (QStringView line : QStringView(all).split(u'\n')) {
        // Counts blank and comment lines too, so the number in a problem matches the line in the
        // file.
        ++lineNumber;
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Only the first "=" separates: "a=b=c" gives key "a" and text "b=c".
        const qsizetype equals = line.indexOf(u'=');
        const QString key = equals > 0 ? line.left(equals).trimmed().toString() : QString();
        if (key.isEmpty()) {
            if (problems)
                problems->append(QStringLiteral("line %1: no key").arg(lineNumber));
            continue;
        }
        if (texts.contains(key) && problems)
            problems->append(QStringLiteral("line %1: duplicate key %2")
                                 .arg(QString::number(lineNumber), key));
        // A later duplicate replaces the earlier text. Trimming comes before unescaping, so a \n
        // or \t written at either end of a text survives.
        texts.insert(key, unescape(line.mid(equals + 1).trimmed()));
    }
    return texts;
}

QString EXLocalizable::localize(const QString& key)
{
    return localize(key, QString());
}

QString EXLocalizable::localize(const QString& key, const QString& defaultValue)
{
    const auto found = table().constFind(key);
    if (found != table().constEnd())
        return *found;
    return defaultValue.isEmpty() ? key : defaultValue;
}

QString EXLocalizable::localizableNameForKey(const QString& key)
{
    return QStringLiteral("${") + key + u'}';
}

QString EXLocalizable::keyFromLocalizableName(const QString& name)
{
    // Four characters is the shortest name with a key, "${a}"; "${}" is refused, so a returned key
    // is never empty.
    if (name.size() < 4 || !name.startsWith(QStringLiteral("${")) || !name.endsWith(u'}'))
        return QString();
    // Leaves out two characters in front and one behind: "${ab}" has 5, so 2 are taken from index
    // 2.
    return name.mid(2, name.size() - 3);
}

QString EXLocalizable::localizeName(const QString& name)
{
    const QString key = keyFromLocalizableName(name);
    // A key missing from the table comes back bare, without its "${" and "}".
    return key.isNull() ? name : localize(key);
}

QString EXLocalizable::collationForString(const QString& text, const QLocale& locale)
{
    return collate(text, icu::Locale(locale.name().toLatin1().constData()));
}

QString EXLocalizable::collationForString(const QString& text)
{
    return collate(text, icu::Locale::getDefault());
}
