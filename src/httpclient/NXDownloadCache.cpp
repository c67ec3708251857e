// NXDownloadCache: file layout, storing, finding, freshness and clearing of cached responses.
#include "httpclient/NXDownloadCache.h"

#include "httpclient/NXHTTPRequest.h"
#include "httpclient/NXPropertyList.h"

#include "core/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimeZone>

// Keeps HTTP responses on disk as two files each, a property list of headers and the body, both
// named by an MD5 key of the URL and placed in a session or a permanent folder. The main calls on
// a request first copy its state into this struct, then take accessLock_ and work on the files.
// That lock is recursive because methods holding it call others that take it again. Storing writes
// an absolute expiry time among the headers; the freshness check reads it back, and
// updateExpiryForRequest can move it. While the storage path is null, lookups find nothing and
// storing writes nothing.
struct NXDownloadCache::RequestFacts {
    QUrl url;
    int32_t cachePolicy = 0;
    int32_t storagePolicy = 0;
    NXHTTPHeaders headers;
    int32_t status = 0;
    bool complete = false;
    bool hasError = false;
    bool compressed = false;
    QString downloadDestinationPath;
};

namespace {

// Writes the whole file or leaves the old one: a reader never sees half a response.
bool writeFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    // The order matters: commit() runs only after a complete write. If the open fails or the write
    // falls short, QSaveFile is destroyed uncommitted and drops its temporary file, so the target
    // stays as it was.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

// Compares whole comma-separated items, not substrings. In "private, No-Store" the second item is
// trimmed and matches "no-store" whatever its case, while an item such as "no-storex" does not
// match. An empty header value gives no match.
bool hasDirective(const QString& value, QLatin1StringView directive)
{
    for (const QStringView part : QStringView(value).split(u',')) {
        if (part.trimmed().compare(directive, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

std::shared_ptr<NXDownloadCache> NXDownloadCache::sharedCache()
{
    // A function-local static is initialised once even when several threads arrive together, so no
    // other thread gets the cache before its storage path has been set.
    static const std::shared_ptr<NXDownloadCache> cache = [] {
        auto made = std::make_shared<NXDownloadCache>();
        // The parent folder has to be made here because setStoragePath creates one level at a time
        // and does not make missing parents.
        const QString caches
            = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        QDir().mkpath(caches); // the user's cache folder itself always exists elsewhere
        // Setting the path also clears the session folder, so session responses left by an earlier
        // run are dropped when the shared cache is first used.
        made->setStoragePath(caches + QStringLiteral("/NXHTTPRequestCache"));
        return made;
    }();
    return cache;
}

// Each getter is called before the caller takes accessLock_. The result is a snapshot: later
// changes to the request do not show in it, and the decisions based on it agree with one another.
NXDownloadCache::RequestFacts NXDownloadCache::factsOf(NXHTTPRequest& request)
{
    RequestFacts facts;
    facts.url = request.url();
    facts.cachePolicy = request.cachePolicy();
    facts.storagePolicy = request.cacheStoragePolicy();
    facts.headers = request.responseHeaders();
    facts.status = request.responseStatusCode();
    facts.complete = request.complete();
    facts.hasError = request.error() != nullptr;
    facts.compressed = request.isResponseCompressed();
    facts.downloadDestinationPath = request.downloadDestinationPath();
    return facts;
}

NXCacheFailure NXDownloadCache::failure(const QString& name, const QString& reason)
{
    // Both arguments go into one arg() call, so a "%1" or "%2" inside a name or path is not taken
    // for a place marker.
    platform::log(QStringLiteral("ERROR: %1: %2").arg(name, reason));
    return NXCacheFailure{name, reason};
}

// ---- Fields ----

QString NXDownloadCache::storagePath() const
{
    std::lock_guard guard(accessLock_);
    return storagePath_;
}

std::optional<NXCacheFailure> NXDownloadCache::setStoragePath(const QString& path)
{
    std::lock_guard guard(accessLock_);
    // Must run before storagePath_ changes, since clearLocked works on the current path. Its
    // result is dropped: trouble in the old folder does not stop the move to the new one.
    clearLocked(CacheForSessionDuration);
    storagePath_ = path;
    if (path.isNull())
        return std::nullopt;
    // The root comes first because mkdir cannot make a subfolder without its parent. The loop
    // stops at the first folder that fails, leaving those already made in place.
    for (const QString& folder : {path, path + u'/' + SessionStoreFolder,
                                  path + u'/' + PermanentStoreFolder}) {
        const QFileInfo info(folder);
        if (info.isDir())
            continue;
        // exists() follows links and is false for a dangling one, so isSymLink() is needed to
        // catch a link whose target is gone. A link to a real directory has already passed the
        // isDir() test.
        if (info.exists() || info.isSymLink())
            return failure(QStringLiteral("FileExistsAtCachePath"),
                           QStringLiteral("Cannot create a directory for the cache at '%1', "
                                          "because a file already exists")
                               .arg(folder));
        QDir().mkdir(folder);
        // Looks at the disk again instead of using mkdir's result, which is also false when the
        // folder already exists, for instance because another process made it in the meantime.
        if (!QFileInfo(folder).isDir())
            return failure(QStringLiteral("FailedToCreateCacheDirectory"),
                           QStringLiteral("Failed to create a directory for the cache at '%1'")
                               .arg(folder));
    }
    return clearLocked(CacheForSessionDuration);
}

bool NXDownloadCache::shouldRespectCacheControlHeaders() const
{
    std::lock_guard guard(accessLock_);
    return shouldRespectCacheControlHeaders_;
}

void NXDownloadCache::setShouldRespectCacheControlHeaders(bool respect)
{
    std::lock_guard guard(accessLock_);
    shouldRespectCacheControlHeaders_ = respect;
}

int32_t NXDownloadCache::defaultCachePolicy() const
{
    std::lock_guard guard(accessLock_);
    return defaultCachePolicy_;
}

void NXDownloadCache::setDefaultCachePolicy(int32_t policy)
{
    std::lock_guard guard(accessLock_);
    // Zero has no policy bit set, and canUseCachedDataForRequest would answer false for it every
    // time, so it selects the initial default instead.
    defaultCachePolicy_ = policy == 0 ? AskServerIfModifiedWhenStale : policy;
}

// ---- Names and paths ----

QString NXDownloadCache::keyForURL(const QUrl& url)
{
    // The fully encoded form gives plain ASCII text, so the key does not depend on how the URL is
    // displayed. One trailing slash is cut: URLs ending in "/a/" and "/a" get the same key, while
    // "/a//" still differs from both. The query is part of the hashed text, so different queries
    // get different keys.
    QString text = url.toString(QUrl::FullyEncoded);
    if (text.endsWith(u'/'))
        text.chop(1);
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

QString NXDownloadCache::dataFileName(const QUrl& url)
{
    // The encoded path: an extension can then hold no byte a file name should not.
    QString extension = QFileInfo(url.path(QUrl::FullyEncoded)).suffix();
    // The extension comes from the path alone, without the query: "/img/logo.png" gives "png",
    // "/archive.tar.gz" gives "gz", and a path with no suffix gets "html".
    if (extension.isEmpty())
        extension = QStringLiteral("html");
    return keyForURL(url) + u'.' + extension;
}

QString NXDownloadCache::headersFileName(const QUrl& url)
{
    return keyForURL(url) + u'.' + HeadersExtension;
}

QString NXDownloadCache::pathToFile(const QString& fileName) const
{
    std::lock_guard guard(accessLock_);
    if (storagePath_.isNull())
        return QString();
    // The session folder is tried first, so when both folders hold a file of this name the session
    // copy is the one found.
    for (const QString& folder : {SessionStoreFolder, PermanentStoreFolder}) {
        const QString path = storagePath_ + u'/' + folder + u'/' + fileName;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

QString NXDownloadCache::pathToCachedResponseDataForURL(const QUrl& url)
{
    return pathToFile(dataFileName(url));
}

QString NXDownloadCache::pathToCachedResponseHeadersForURL(const QUrl& url)
{
    return pathToFile(headersFileName(url));
}

QString NXDownloadCache::storePath(const RequestFacts& facts, const QString& fileName) const
{
    std::lock_guard guard(accessLock_);
    if (storagePath_.isNull())
        return QString();
    // Any policy value other than CacheForSessionDuration leads to the permanent folder. Unlike
    // pathToFile, this only builds the path and does not check that a file is there.
    const QString& folder = facts.storagePolicy == CacheForSessionDuration ? SessionStoreFolder
                                                                           : PermanentStoreFolder;
    return storagePath_ + u'/' + folder + u'/' + fileName;
}

QString NXDownloadCache::pathToStoreCachedResponseDataForRequest(NXHTTPRequest& request)
{
    const RequestFacts facts = factsOf(request);
    return storePath(facts, dataFileName(facts.url));
}

QString NXDownloadCache::pathToStoreCachedResponseHeadersForRequest(NXHTTPRequest& request)
{
    const RequestFacts facts = factsOf(request);
    return storePath(facts, headersFileName(facts.url));
}

// ---- Reading ----

QVariantMap NXDownloadCache::cachedResponseHeadersForURL(const QUrl& url)
{
    // Held over both the lookup and the read, so that no clearing or storing through this object
    // can come between them. The path lookup takes the same lock again.
    std::lock_guard guard(accessLock_);
    const QString path = pathToCachedResponseHeadersForURL(url);
    QFile file(path);
    if (path.isNull() || !file.open(QIODevice::ReadOnly))
        return {};
    // An unreadable headers file counts as none.
    return NXPropertyList::dictionaryFromData(file.readAll()).value_or(QVariantMap());
}

QByteArray NXDownloadCache::cachedResponseDataForURL(const QUrl& url)
{
    std::lock_guard guard(accessLock_);
    const QString path = pathToCachedResponseDataForURL(url);
    QFile file(path);
    if (path.isNull() || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray data = file.readAll();
    // A null array means "not cached", so an empty body must come back empty but not null. Reading
    // a file of zero bytes can give a null array, which is replaced here.
    if (data.isNull())
        data = QByteArray("");
    return data;
}

// ---- Freshness ----

bool NXDownloadCache::serverAllowsResponseCachingForRequest(NXHTTPRequest& request)
{
    const NXHTTPHeaders headers = request.responseHeaders();
    // Any "no-cache" or "no-store" directive forbids keeping the response, also among others.
    const QString cacheControl = headers.value(QStringLiteral("Cache-Control"));
    if (hasDirective(cacheControl, QLatin1StringView("no-cache"))
        || hasDirective(cacheControl, QLatin1StringView("no-store")))
        return false;
    return !hasDirective(headers.value(QStringLiteral("Pragma")), QLatin1StringView("no-cache"));
}

std::optional<QDateTime> NXDownloadCache::expiryDateForRequest(NXHTTPRequest& request,
                                                               double maxAge)
{
    const NXHTTPHeaders headers = request.responseHeaders();
    // Zero stands for "no age given by the caller"; any other value takes precedence over the
    // reply's own headers.
    if (maxAge == 0) {
        static const QRegularExpression maxAgePattern(QStringLiteral("max-age\\s*=\\s*(\\d+)"));
        // Lower-casing the header lets "Max-Age=3600" match the lower-case pattern; the digits
        // captured are seconds.
        const QRegularExpressionMatch match
            = maxAgePattern.match(headers.value(QStringLiteral("Cache-Control")).toLower());
        if (match.hasMatch())
            maxAge = match.captured(1).toDouble();
    }
    // Turns a relative age into an absolute UTC time: 3600 seconds become 3,600,000 ms from now.
    // This comes before "Expires", which therefore counts only when no age was found.
    if (maxAge != 0)
        return QDateTime::currentDateTimeUtc().addMSecs(qint64(maxAge * 1000));
    const QString expires = headers.value(QStringLiteral("Expires"));
    if (expires.isNull())
        return std::nullopt;
    return NXHTTPRequest::dateFromRFC1123String(expires);
}

// Decides whether the stored copy may stand in for the reply, checking in turn that both files
// exist, that the server's answer agrees, and that the expiry time has not passed. Any check that
// fails answers false.
bool NXDownloadCache::isCurrent(const RequestFacts& facts)
{
    std::lock_guard guard(accessLock_);
    if (storagePath_.isNull())
        return false;
    const QVariantMap cached = cachedResponseHeadersForURL(facts.url);
    if (cached.isEmpty() || pathToCachedResponseDataForURL(facts.url).isNull())
        return false;
    // With 304 the server itself has confirmed the copy, so neither the version headers nor the
    // stored expiry time are consulted.
    if (facts.status == 304)
        return true;
    // A reply that is not a 304 is the same response only when it names the same version,
    // whether it has been read whole or only its head has arrived.
    if (!facts.headers.isEmpty()) {
        const NXHTTPHeaders stored = headersFromDictionary(cached);
        // Both headers must be present in the reply and equal to the stored ones. A reply with a
        // matching "Etag" but no "Last-Modified" is therefore not taken as the same response.
        for (const QString& name : {QStringLiteral("Etag"), QStringLiteral("Last-Modified")}) {
            const QString value = facts.headers.value(name);
            if (value.isNull() || value != stored.value(name))
                return false;
        }
    }
    if (shouldRespectCacheControlHeaders_) {
        bool isNumber = false;
        const double expires = cached.value(ExpiresKey).toDouble(&isNumber);
        // A copy stored without an expiry time counts as stale here, as does one whose value is
        // not a number. The time is kept in seconds since the epoch, so 1700000000.5 is read back
        // as 1700000000500 ms. When cache headers are not respected this whole test is skipped and
        // age plays no part.
        if (!cached.contains(ExpiresKey) || !isNumber
            || QDateTime::fromMSecsSinceEpoch(qint64(expires * 1000), Qt::UTC)
                   < QDateTime::currentDateTimeUtc())
            return false;
    }
    return true;
}

bool NXDownloadCache::isCachedDataCurrentForRequest(NXHTTPRequest& request)
{
    return isCurrent(factsOf(request));
}

// The policy is a set of bits tested in a fixed order, and the first test that decides wins.
// DoNotReadFromCache thus overrides every other bit.
bool NXDownloadCache::canUseCachedDataForRequest(NXHTTPRequest& request)
{
    const RequestFacts facts = factsOf(request);
    const int32_t policy = facts.cachePolicy;
    if (policy & DoNotReadFromCache)
        return false;
    // Answers without looking at the disk, so true does not prove here that a cached response
    // exists.
    if (policy & DontLoad)
        return true;
    std::lock_guard guard(accessLock_);
    if (cachedResponseHeadersForURL(facts.url).isEmpty()
        || pathToCachedResponseDataForURL(facts.url).isNull())
        return false;
    if (policy & OnlyLoadIfNotCached)
        return true;
    // The fallback applies only once the request is complete; before that, the remaining bits
    // decide.
    if (facts.complete && (policy & FallbackToCacheIfLoadFails))
        return true;
    // AskServerIfModifiedWhenStale may accept a fresh copy before any reply. AskServerIfModified
    // waits until reply headers are there to compare. With neither bit the answer is false.
    const bool asks = (policy & AskServerIfModifiedWhenStale)
                      || ((policy & AskServerIfModified) && !facts.headers.isEmpty());
    return asks && isCurrent(facts);
}

// ---- Storing ----

void NXDownloadCache::storeResponseForRequest(NXHTTPRequest& request, double maxAge)
{
    const RequestFacts facts = factsOf(request);
    // A 304 is not in this list: it brings no new response to store, and updateExpiryForRequest
    // can renew the entry already there.
    static const QList<int32_t> storable{200, 301, 302, 303, 307};
    if (facts.hasError || facts.headers.isEmpty() || (facts.cachePolicy & DoNotWriteToCache)
        || !storable.contains(facts.status))
        return;
    // A maxAge passed by the caller does not override the server's refusal, because this test
    // comes before the age is looked at.
    if (shouldRespectCacheControlHeaders() && !serverAllowsResponseCachingForRequest(request))
        return;
    const std::optional<QDateTime> expiry = expiryDateForRequest(request, maxAge);
    // A null destination path means the body is held by the request; otherwise it lies in a file,
    // which is copied below.
    const bool inMemory = facts.downloadDestinationPath.isNull();
    const QByteArray body = inMemory ? request.responseData() : QByteArray();

    QVariantMap stored;
    for (const NXHTTPHeaders::Field& field : facts.headers.fields())
        stored.insert(field.first, field.second);
    if (facts.compressed) {
        // The body is kept decoded: it is no longer coded, nor as long as the reply said.
        for (const QString& key : stored.keys()) {
            // Compared without regard to case because the map's own keys are case-sensitive: a
            // leftover "content-length" would stand beside the "Content-Length" inserted below. If
            // 300 coded bytes decode to 1200, the stored value becomes "1200". keys() returns a
            // separate list, so removing entries during the loop is allowed.
            if (key.compare(QLatin1String("Content-Encoding"), Qt::CaseInsensitive) == 0
                || (inMemory && key.compare(QLatin1String("Content-Length"), Qt::CaseInsensitive)
                                    == 0))
                stored.remove(key);
        }
        if (inMemory)
            stored.insert(QStringLiteral("Content-Length"), QString::number(body.size()));
    }
    // Without an expiry the key is left out, and isCurrent then needs a 304 to accept the entry
    // while cache headers are respected.
    if (expiry)
        stored.insert(ExpiresKey, double(expiry->toMSecsSinceEpoch()) / 1000.0);
    stored.insert(StatusCodeKey, facts.status);

    // Taken only now, after the request has been read. It covers both files, so a reader holding
    // this lock does not meet new headers beside an old body.
    std::lock_guard guard(accessLock_);
    const QString headersPath = storePath(facts, headersFileName(facts.url));
    const QString dataPath = storePath(facts, dataFileName(facts.url));
    if (headersPath.isNull())
        return;
    // Write failures leave the response uncached; the request does not suffer for them.
    writeFile(headersPath, NXPropertyList::dataFromDictionary(stored));
    if (inMemory) {
        // When the download already went straight to dataPath there is nothing to copy, and
        // removing the file would destroy the body itself. Otherwise the old file must go first,
        // because QFile::copy does not overwrite.
        writeFile(dataPath, body);
    } else if (facts.downloadDestinationPath != dataPath) {
        QFile::remove(dataPath);
        QFile::copy(facts.downloadDestinationPath, dataPath);
    }
}

void NXDownloadCache::updateExpiryForRequest(NXHTTPRequest& request, double maxAge)
{
    const RequestFacts facts = factsOf(request);
    const std::optional<QDateTime> expiry = expiryDateForRequest(request, maxAge);
    std::lock_guard guard(accessLock_);
    const QString path = storePath(facts, headersFileName(facts.url));
    QFile file(path);
    // When the reply gives no expiry the stored one is left alone, and a missing headers file is
    // not created.
    if (!expiry || path.isNull() || !file.open(QIODevice::ReadOnly))
        return;
    std::optional<QVariantMap> stored = NXPropertyList::dictionaryFromData(file.readAll());
    // Closed before the rewrite because writeFile replaces the file, which some platforms refuse
    // while it is open.
    file.close();
    if (!stored)
        return;
    // Only this entry changes; the other stored headers and the body file stay as they were.
    stored->insert(ExpiresKey, double(expiry->toMSecsSinceEpoch()) / 1000.0);
    writeFile(path, NXPropertyList::dataFromDictionary(*stored));
}

// ---- Removing ----

void NXDownloadCache::removeCachedDataForURL(const QUrl& url)
{
    std::lock_guard guard(accessLock_);
    // Both paths are looked up before either file is removed; a null path means there is no such
    // file and is skipped.
    for (const QString& path :
         {pathToCachedResponseHeadersForURL(url), pathToCachedResponseDataForURL(url)}) {
        if (!path.isNull())
            QFile::remove(path);
    }
}

void NXDownloadCache::removeCachedDataForRequest(NXHTTPRequest& request)
{
    removeCachedDataForURL(request.url());
}

std::optional<NXCacheFailure> NXDownloadCache::clearCachedResponsesForStoragePolicy(int32_t policy)
{
    std::lock_guard guard(accessLock_);
    return clearLocked(policy);
}

// The caller must hold accessLock_. A null storage path or a missing folder counts as already
// clear. The first file that cannot be removed ends the work, so files after it remain.
std::optional<NXCacheFailure> NXDownloadCache::clearLocked(int32_t policy)
{
    if (storagePath_.isNull())
        return std::nullopt;
    const QString folder = storagePath_ + u'/'
                           + (policy == CacheForSessionDuration ? SessionStoreFolder
                                                                : PermanentStoreFolder);
    const QFileInfo info(folder);
    if (!info.exists())
        return std::nullopt;
    QDir directory(folder);
    if (!info.isDir() || !directory.isReadable())
        return failure(QStringLiteral("FailedToTraverseCacheDirectory"),
                       QStringLiteral("Listing cache directory failed at path '%1'").arg(folder));
    // The names are collected before anything is deleted. Only files are listed, so subfolders are
    // left untouched.
    const QStringList names
        = directory.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString path = directory.filePath(name);
        if (!QFile::remove(path))
            return failure(QStringLiteral("FailedToRemoveCacheFile"),
                           QStringLiteral("Failed to remove cached data at path '%1'").arg(path));
    }
    return std::nullopt;
}
