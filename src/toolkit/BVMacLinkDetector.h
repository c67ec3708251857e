// BVMacLinkDetector: finds the web and e-mail addresses in a text for the click-to-edit fields,
// which show them as links: a text becomes runs, plain or linked, that put together give the
// text back. Only http, https and ftp addresses and e-mail addresses are linked.
#pragma once

#include <QList>
#include <QString>

class BVMacLinkDetector {
public:
    BVMacLinkDetector() = delete;

    // A part of a text: `url` is the link's address, empty for plain text.
    struct Run {
        QString text;
        QString url;
        bool isLink() const { return !url.isEmpty(); }
        bool operator==(const Run&) const = default;
    };
    // A part of a text by position, as [location, location + length).
    struct Range {
        qsizetype location = 0;
        qsizetype length = 0;
    };

    // The web link around the "://" at `separator` of `text`: the letters before it (the scheme,
    // none before `floor`), then the address up to the next white space, a final one of
    // ! , . : ; ? left out at the end of the text. The link's address, with `range` set to the
    // linked text; empty (range untouched) when there is no link: no scheme, white space or the
    // end right after the separator, a scheme other than http, https or ftp, or no valid URL.
    static QString
    urlForLinkAroundRange(qsizetype separator, const QString& text, qsizetype floor, Range* range);
    // The e-mail link around the "@" at `at` of `text`: the run of characters that are not white
    // space before it (none before `floor`), then the domain of ASCII letters, digits, "-", "."
    // and "@", a final "-" or "." left out at the end of the text. A "mailto:" address in which
    // "?", "&", "#" and "%" of the text are percent-encoded (so the text cannot add headers);
    // empty (range untouched) when there is no link.
    static QString
    urlForEmailAroundRange(qsizetype at, const QString& text, qsizetype floor, Range* range);
    // The text as runs: from each position the first "://" and the first "@" are tried, the
    // earlier link wins (the e-mail link on a tie), and detection goes on after it. Empty plain
    // runs are left out; an empty text gives no run.
    static QList<Run> runsByDetectingLinks(const QString& text);
};
