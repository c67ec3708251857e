// DragPasteboard: the flavours a drag carries over QMimeData, read and written as the toolkit
// asks for them: plain strings, URLs (text/uri-list) and a URL's display name, which browsers
// send beside the URL in text/x-moz-url ("URL\nTitle" in UTF-16) or _NETSCAPE_URL (UTF-8).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QMimeData;

namespace platform {

class DragPasteboard {
public:
    // The MIME types a drop target registers for each flavour.
    static QString stringType();
    static QString urlType();
    static QString urlNameType();

    // The plain strings dragged; empty when there are none.
    static QStringList readStrings(const QMimeData& data);
    // The valid URLs dragged, from the URI list or else a browser's URL-and-title flavour.
    static QList<QUrl> readURLs(const QMimeData& data);
    // Whether the drag carries a URL's name flavour at all.
    static bool hasURLName(const QMimeData& data);
    // The first URL's display name; null when the drag carries none.
    static QString readURLName(const QMimeData& data);

    // Writes a URL as URI list and plain text, and with its name (when not null) as a browser
    // does.
    static void writeURL(QMimeData& data, const QUrl& url, const QString& name);
};

} // namespace platform
