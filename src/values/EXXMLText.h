// EXXMLText: the forms in which free text enters an XML 1.0 document (escaped content, quoted
// attribute values, CDATA sections) so that the document stays well-formed whatever the text.
#pragma once

#include <QString>

class EXXMLText {
public:
    EXXMLText() = delete;

    // In all three forms the characters XML 1.0 forbids (controls other than tab, line feed and
    // carriage return, U+FFFE, U+FFFF, unpaired surrogates) become U+FFFD, and text that needs
    // no change comes back as it is (shared).

    // Element content: "&", "<" and ">" as entity references and a carriage return as "&#13;"
    // (a parser would read it as a line feed otherwise). A parser reads back exactly the text.
    static QString escapedContent(const QString& text);

    // An attribute value to put between double quotes: as content, plus the quote, and tab and
    // line feed as character references, which attribute normalisation would turn into blanks.
    static QString escapedAttributeValue(const QString& text);

    // "<![CDATA[" text "]]>"; a null string for null or empty text. A "]]>" inside the text ends
    // the section and opens a new one around its ">". A parser reads back the text, with line
    // breaks (CR LF, CR) read as line feeds.
    static QString cdataSection(const QString& text);
};
