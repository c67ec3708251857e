// The flavours of dragged data over QMimeData.
#include "platform/DragPasteboard.h"

#include <QMimeData>

namespace platform {

namespace {

// "URL\nTitle\nURL\nTitle..." of a browser's flavour; empty when the drag has none.
QStringList urlAndTitleLines(const QMimeData& data)
{
    QString text;
    if (data.hasFormat(DragPasteboard::urlNameType())) {
        const QByteArray bytes = data.data(DragPasteboard::urlNameType());
        // Two bytes make one UTF-16 unit, read in the machine's byte order; an odd last byte is
        // dropped.
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                  bytes.size() / 2);
    } else if (data.hasFormat(QStringLiteral("_NETSCAPE_URL"))) {
        text = QString::fromUtf8(data.data(QStringLiteral("_NETSCAPE_URL")));
    }
    // A terminating NUL would otherwise stay in the last title or URL.
    text.remove(QChar(0));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Splitting an empty string gives one empty line, not none, hence the test.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

} // namespace

QString DragPasteboard::stringType()
{
    return QStringLiteral("text/plain");
}

QString DragPasteboard::urlType()
{
    return QStringLiteral("text/uri-list");
}

QString DragPasteboard::urlNameType()
{
    return QStringLiteral("text/x-moz-url");
}

QStringList DragPasteboard::readStrings(const QMimeData& data)
{
    if (!data.hasText())
        return {};
    return {data.text()};
}

QList<QUrl> DragPasteboard::readURLs(const QMimeData& data)
{
    QList<QUrl> urls;
    for (const QUrl& url : data.urls())
        if (url.isValid() && !url.isRelative())
            urls.append(url);
    // The browser flavour is only a fallback, so URLs present in both are not listed twice.
    if (!urls.isEmpty())
        return urls;
    const QStringList lines = urlAndTitleLines(data);
    // URLs sit on the even lines: "A\nTitle A\nB\nTitle B" is read at 0 and 2. A trailing empty
    // line makes an invalid QUrl and is skipped.
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        const QUrl url(lines.at(i).trimmed(), QUrl::StrictMode);
        if (url.isValid() && !url.isRelative())
            urls.append(url);
    }
    return urls;
}

bool DragPasteboard::hasURLName(const QMimeData& data)
{
    return data.hasFormat(urlNameType()) || data.hasFormat(QStringLiteral("_NETSCAPE_URL"));
}

QString DragPasteboard::readURLName(const QMimeData& data)
{
    const QStringList lines = urlAndTitleLines(data);
    // A URL without a second line has no name, which gives a null string.
    if (lines.size() < 2)
        return QString();
    return lines.at(1);
}

void DragPasteboard::writeURL(QMimeData& data, const QUrl& url, const QString& name)
{
    data.setUrls({url});
    data.setText(url.toString());
    // Only a null name leaves the flavour out; an empty one is still written, as the URL and a
    // line feed.
    if (name.isNull())
        return;
    const QString text = url.toString() + QLatin1Char('\n') + name;
    data.setData(urlNameType(),
                 QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
}

} // namespace platform
