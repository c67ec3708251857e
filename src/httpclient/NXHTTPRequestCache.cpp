// NXHTTPRequest: its side of the download cache: conditional headers from a stored response,
// answering from the cache before loading, after a 304 and after a failed load, and HTTP dates.
#include "httpclient/NXHTTPRequest.h"

#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QTimeZone>

// The format quotes GMT as literal text, so parsing yields only clock digits with no zone
// attached; setting UTC afterwards keeps those digits and fixes the instant. "Sun, 06 Nov 1994
// 08:49:37 GMT" becomes 08:49:37 UTC. The C locale keeps day and month names English whatever the
// user's locale is. Text in another format gives nullopt.
std::optional<QDateTime> NXHTTPRequest::dateFromRFC1123String(const QString& text)
{
    QDateTime date = QLocale::c().toDateTime(text.trimmed(),
                                             QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!date.isValid())
        return std::nullopt;
    date.setTimeZone(QTimeZone::utc());
    return date;
}

void NXHTTPRequest::parseStringEncodingFromHeaders(const NXHTTPHeaders& headers)
{
    QString mime;
    QByteArray charset;
    NXHTTPResponseReader::parseMimeType(&mime, &charset,
                                        headers.value(QStringLiteral("Content-Type")));
    // A charset name is kept only if QStringDecoder can build a decoder for it; a missing or
    // unknown name falls back to the default encoding.
    responseEncoding_ = !charset.isEmpty() && QStringDecoder(charset.constData()).isValid()
                            ? charset
                            : defaultResponseEncoding_;
}

void NXHTTPRequest::applyConditionalCacheHeaders(NXCacheDelegate& cache)
{
    // Validators are added only under the two policies that ask the server; under others the
    // request goes out unconditional, even if a stored response exists.
    if (!(cachePolicy_ & (NXCacheDelegate::AskServerIfModifiedWhenStale
                          | NXCacheDelegate::AskServerIfModified)))
        return;
    const NXHTTPHeaders stored
        = NXCacheDelegate::headersFromDictionary(cache.cachedResponseHeadersForURL(url_));
    const QString etag = stored.value(QStringLiteral("Etag"));
    if (!etag.isNull())
        addRequestHeader(QStringLiteral("If-None-Match"), etag);
    const QString modified = stored.value(QStringLiteral("Last-Modified"));
    if (!modified.isNull())
        addRequestHeader(QStringLiteral("If-Modified-Since"), modified);
}

bool NXHTTPRequest::answerFromCacheAfterHeaders()
{
    // Runs once reply headers are known. False means nothing was changed and the body must still
    // be read.
    std::shared_ptr<NXCacheDelegate> cache = downloadCache();
    if (!cache || !cache->canUseCachedDataForRequest(*this))
        return false;
    cache->updateExpiryForRequest(*this, secondsToCache_);
    // Whatever else this reply carries is not read, so its connection cannot serve again.
    connectionCanBeReused_ = false;
    invalidatePersistentConnection();
    destroyReadStream();
    useDataFromCache();
    return true;
}

void NXHTTPRequest::useDataFromCache()
{
    // When this request works on behalf of a main request, the response lands on the main one,
    // while the status code and the cached-response flag are set on this object.
    std::shared_ptr<NXHTTPRequest> main = mainRequest();
    NXHTTPRequest& target = main ? *main : *this;
    std::shared_ptr<NXCacheDelegate> cache = downloadCache();
    const QUrl address = url();
    const QVariantMap stored = cache ? cache->cachedResponseHeadersForURL(address) : QVariantMap();
    const QString dataPath = cache ? cache->pathToCachedResponseDataForURL(address) : QString();
    // Headers and data path must both be present. If either is missing, the block is skipped and
    // the request still finishes below, without a stored response being applied.
    if (!stored.isEmpty() && !dataPath.isNull()) {
        responseStatusCode_ = stored.value(NXCacheDelegate::StatusCodeKey).toInt();
        didUseCachedResponse_ = true;
        const NXHTTPHeaders headers = NXCacheDelegate::headersFromDictionary(stored);
        target.setResponseHeaders(headers);
        if (!target.downloadDestinationPath().isNull())
            target.setDownloadDestinationPath(dataPath); // used where it lies
        else
            target.setRawResponseData(cache->cachedResponseDataForURL(address));
        // The stored body is what the reply decoded to: its own size is the length.
        const uint64_t length = uint64_t(QFileInfo(dataPath).size());
        target.contentLength_ = length;
        target.totalBytesRead_ = length;
        target.parseStringEncodingFromHeaders(headers);
        QList<NXHTTPCookie> cookies;
        for (NXHTTPCookie cookie :
             NXHTTPCookie::parseCookies(headers.value(QStringLiteral("Set-Cookie")).toLatin1())) {
            cookie.normalize(address);
            cookies.append(cookie);
        }
        target.setResponseCookies(cookies);
        // A stored redirect returns before the completion steps, so neither request is marked
        // finished here. If the delegate has to confirm, the redirect is not started here either.
        if (willRedirect()) {
            if (!willAskDelegateToConfirmRedirect())
                performRedirect();
            return;
        }
    }
    target.setComplete(true);
    target.downloadComplete_ = true;
    // Once a redirect has been followed, the address is no longer the one first asked for, so the
    // original URL is left alone.
    if (redirectCount_ == 0)
        target.setOriginalURL(address);
    target.updateProgressIndicators();
    target.requestFinished();
    target.markAsFinished();
    // The main request has already reported the result; this one is only marked finished, without
    // a second requestFinished call.
    if (main) {
        setComplete(true);
        markAsFinished();
    }
}
