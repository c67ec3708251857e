// EXURLParser: per-cent encoding of URL parts and the parser of query strings ("a=1&b=x+y").
#pragma once

#include <QMap>
#include <QString>

// A null text in gives a null text out; every other text gives a text.
class EXURLParser {
public:
    EXURLParser() = delete;

    // UTF-8 bytes: a blank as "+", A-Z a-z 0-9 "-" "." "_" "~" as themselves, every other byte
    // as "%XX" (upper-case hexadecimal). The form of the links e-mailed tasks carry.
    static QString percentPlusEncodeString(const QString& text);
    // The same, but a blank as "%20": safe as a query value whatever it holds ("%", "+", "&",
    // "=", "/", "?", "#" are all escaped).
    static QString percentEncodeParameter(const QString& text);
    // Every "%XX" escape replaced by the character its UTF-8 bytes spell. Nothing is refused: an
    // escape without two hexadecimal digits ("100%", "%zz") and escaped bytes that are no valid
    // UTF-8 ("%FF", a cut-off "%C3") stay in the text as they were written.
    static QString percentDecodeParameter(const QString& text);
    // The query (without "?") split at "&"; in each part the key runs to the first "=" and the
    // value follows it; "+" becomes a blank in both before they are decoded. A part without "="
    // maps its key to a null string (the null marker); a later key replaces an earlier one. A null
    // query gives no entries, an empty one the empty key mapped to the null marker. Keys are never
    // null, and values are null only as the marker.
    static QMap<QString, QString> parseQuery(const QString& query);
};
