// EXLocalizable: the texts shown to the user, looked up by key in the English text table
// (resources/text/en.txt, compiled into the library), and the localisable names "${" key "}" that
// built-in objects are stored with.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

class EXLocalizable {
public:
    EXLocalizable() = delete;

    // The text for `key`; the key itself when the table has none. Safe on any thread.
    static QString localize(const QString& key);
    // The text for `key`; `defaultValue` when the table has none, or the key when that is empty.
    static QString localize(const QString& key, const QString& defaultValue);

    // "${" + key + "}".
    static QString localizableNameForKey(const QString& key);
    // The key of a localisable name (at least 4 characters, "${" ... "}"); a null string otherwise.
    static QString keyFromLocalizableName(const QString& name);
    // The text of a localisable name's key; any other name unchanged.
    static QString localizeName(const QString& name);

    // The text with its diacritics folded away, then lower-cased in the locale ("Élan" gives
    // "elan"); a null string for a null text. Without a locale, ICU's default locale is used.
    static QString collationForString(const QString& text, const QLocale& locale);
    static QString collationForString(const QString& text);

    // Reads a table in the form of resources/text/en.txt. `problems` (optional) receives one line
    // per duplicate key or line without "=".
    static QHash<QString, QString> parseTable(const QByteArray& contents,
                                              QStringList* problems = nullptr);
    // The raw contents of the compiled-in English table.
    static QByteArray englishTable();
};
