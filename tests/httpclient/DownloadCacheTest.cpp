// The download cache against the project's server: where responses are kept, which are kept,
// when a stored one answers a request, a 304 that refreshes it, and a fall-back when the server
// cannot be reached.
#include "LogCapture.h"
#include "ScriptedSite.h"

#include "httpclient/NXDownloadCache.h"
#include "httpclient/NXHTTPRequest.h"
#include "httpclient/NXPropertyList.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs whole requests through an NXDownloadCache against a scripted server, then judges them by
// the response, by the number of hits on the server and by what the cache has stored. Each test
// gets a fresh folder, cache and server from the fixture. The usual course is to set a reply with
// site.answer, fill the cache with get, change the reply and ask again under some policy, so that
// the body shows where the answer came from. The requests run synchronously, so the cache can be
// checked as soon as get returns.
QString httpDate(const QDateTime& date)
{
    return QLocale::c().toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class DownloadCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The call returns a failure if there is one, so false means that the folder is ready for
        // the first request to store into.
        ASSERT_FALSE(cache->setStoragePath(folder.filePath(QStringLiteral("cache"))));
        ASSERT_TRUE(site.start());
    }

    std::shared_ptr<NXHTTPRequest> get(const QString& path, int32_t policy = 0,
                                       int32_t storagePolicy = 0)
    {
        return getURL(site.url(path), policy, storagePolicy);
    }
    // Takes a whole URL, so a test can go on using one it obtained before it stopped the server.
    // The settings are made before startSynchronous, which returns with the request done.
    std::shared_ptr<NXHTTPRequest> getURL(const QUrl& url, int32_t policy = 0,
                                          int32_t storagePolicy = 0)
    {
        auto request = NXHTTPRequest::requestWithURL(url, cache, policy);
        request->setCacheStoragePolicy(storagePolicy);
        request->setUseCookiePersistence(false);
        request->setTimeOutSeconds(10);
        request->startSynchronous();
        return request;
    }
    // The stored headers of the URL, with the cache's own entries.
    QVariantMap stored(const QString& path) { return cache->cachedResponseHeadersForURL(site.url(path)); }
    double storedExpiry(const QString& path)
    {
        return stored(path).value(NXCacheDelegate::ExpiresKey).toDouble();
    }
    // Gives seconds since 1970 with a fraction, the unit of the stored expiry, so the two can be
    // compared directly.
    static double now() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

    // Declared first and so destroyed last, after the cache that stores its files in it.
    QTemporaryDir folder;
    std::shared_ptr<NXDownloadCache> cache = std::make_shared<NXDownloadCache>();
    ScriptedSite site;
};

} // namespace

TEST_F(DownloadCacheTest, ResponsesAreKeptUnderTheKeyOfTheirURL)
{
    const QUrl url(QStringLiteral("http://example.org/a/b/"));
    // The key is the MD5 of the URL without its trailing slash, in upper-case hex, so the URLs
    // with and without the slash share one entry.
    const QByteArray digest = QCryptographicHash::hash("http://example.org/a/b",
                                                       QCryptographicHash::Md5);
    EXPECT_EQ(NXDownloadCache::keyForURL(url), QString::fromLatin1(digest.toHex().toUpper()));
    EXPECT_EQ(NXDownloadCache::keyForURL(url),
              NXDownloadCache::keyForURL(QUrl(QStringLiteral("http://example.org/a/b"))));

    struct Case {
        const char* path;
        int32_t storagePolicy;
        const char* folder;
        const char* extension;
    };
    // Storage policy 0 goes to the session folder and 1 to the permanent one. /page has no
    // extension and is stored as html, while /notes.txt keeps txt.
    for (const Case c : {Case{"/page", 0, "SessionStore", "html"},
                         Case{"/notes.txt", 1, "PermanentStore", "txt"}}) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromLatin1(c.path);
        site.answer(path, ScriptedReply{200, {{"Etag", "\"v1\""}}, "body of " + QByteArray(c.path)});
        ASSERT_FALSE(get(path, 0, c.storagePolicy)->error());
        const QString base = folder.filePath(QStringLiteral("cache/%1/%2")
                                                 .arg(QLatin1String(c.folder),
                                                      NXDownloadCache::keyForURL(site.url(path))));
        EXPECT_EQ(readFile(base + u'.' + QLatin1String(c.extension)), "body of " + QByteArray(c.path));
        const std::optional<QVariantMap> headers
            = NXPropertyList::dictionaryFromData(readFile(base + QStringLiteral(".cachedheaders")));
        ASSERT_TRUE(headers);
        EXPECT_EQ(headers->value(QStringLiteral("Etag")).toString(), QStringLiteral("\"v1\""));
        EXPECT_EQ(headers->value(NXCacheDelegate::StatusCodeKey).toInt(), 200);
    }
}

TEST_F(DownloadCacheTest, WhatIsStoredFollowsTheStatusAndTheServersHeaders)
{
    struct Case {
        const char* name;
        int status;
        QMap<QString, QString> headers;
        bool respect;
        bool stored;
    };
    // The 404 row turns respect off, so its refusal can come only from the status. The first two
    // no-store rows send the same header and differ only in respect, and No-Cache in mixed case
    // shows that case does not matter.
    const Case cases[] = {
        {"plain", 200, {}, true, true},
        {"moved", 301, {{"Location", "/elsewhere"}}, true, true},
        {"not-found", 404, {}, false, false},
        {"no-store", 200, {{"Cache-Control", "no-store"}}, true, false},
        {"no-store-ignored", 200, {{"Cache-Control", "no-store"}}, false, true},
        {"no-cache", 200, {{"Cache-Control", "No-Cache"}}, true, false},
        {"pragma", 200, {{"Pragma", "no-cache"}}, true, false},
        // A directive among others forbids as much as one alone.
        {"no-store-among-others", 200, {{"Cache-Control", "private, no-store, max-age=0"}}, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/") + QLatin1String(c.name);
        site.answer(path, ScriptedReply{c.status, c.headers, "x"});
        cache->setShouldRespectCacheControlHeaders(c.respect);
        auto request = NXHTTPRequest::requestWithURL(site.url(path), cache);
        // Otherwise the 301 would be followed to /elsewhere, and the moved reply itself would not
        // be the response under test.
        request->setShouldRedirect(false);
        request->setUseCookiePersistence(false);
        request->startSynchronous();
        ASSERT_FALSE(request->error());
        // Headers and body must be stored together or not at all; one without the other fails the
        // row.
        EXPECT_EQ(!cache->pathToCachedResponseHeadersForURL(site.url(path)).isNull(), c.stored);
        EXPECT_EQ(!cache->pathToCachedResponseDataForURL(site.url(path)).isNull(), c.stored);
    }
}

TEST_F(DownloadCacheTest, MaxAgeGivesTheExpiryAndOutranksExpires)
{
    const QString farAway = httpDate(QDateTime::currentDateTimeUtc().addDays(30));
    site.answer(QStringLiteral("/aged"),
                ScriptedReply{200, {{"Cache-Control", "public, max-age=60"}, {"Expires", farAway}},
                              "x"});
    site.answer(QStringLiteral("/dated"), ScriptedReply{200, {{"Expires", farAway}}, "x"});
    // Taken before the requests, so the stored times lie a little after it; the tolerance of 5
    // seconds covers the requests themselves and the whole seconds of an HTTP date. /aged expires
    // after 60 seconds although its Expires is 2592000 seconds away.
    const double before = now();
    get(QStringLiteral("/aged"));
    get(QStringLiteral("/dated"));
    EXPECT_NEAR(storedExpiry(QStringLiteral("/aged")), before + 60, 5);
    EXPECT_NEAR(storedExpiry(QStringLiteral("/dated")), before + 30 * 86400, 5);
}

TEST_F(DownloadCacheTest, ThePolicyDecidesWhetherTheStoredResponseAnswers)
{
    const QString past = httpDate(QDateTime::currentDateTimeUtc().addDays(-1));
    const QString future = httpDate(QDateTime::currentDateTimeUtc().addDays(1));
    struct Case {
        const char* name;
        int32_t policy;
        const char* expires; // of the stored response; null: nothing stored
        bool loads;
        QByteArray body;
    };
    const QByteArray kept = "kept";
    const QByteArray fresh = "fresh";
    // Policies are combined as bits. In 1 | 16 = 17 the bit that forbids reading the cache wins
    // over the one that accepts a response of any age. With 4 the stored response answers only
    // while it is current. With 32 the server is not asked even if nothing is stored, and the
    // request then completes without an error and without a body.
    const Case cases[] = {
        {"current-with-4", 4, "future", false, kept},
        {"stale-with-4", 4, "past", true, fresh},
        {"always-ask-8", 8, "future", true, fresh},
        {"any-age-16", 16, "past", false, kept},
        {"never-read-1", 1 | 16, "future", true, fresh},
        {"never-load-32", 32, "past", false, kept},
        {"never-load-32-nothing", 32, nullptr, false, QByteArray()},
        {"nothing-with-16", 16, nullptr, true, fresh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/") + QLatin1String(c.name);
        if (c.expires) {
            const QString date = QLatin1String(c.expires) == QLatin1String("past") ? past : future;
            site.answer(path, ScriptedReply{200, {{"Expires", date}}, kept});
            ASSERT_EQ(get(path)->responseData(), kept);
        }
        site.answer(path, ScriptedReply{200, {}, fresh});
        const int hitsBefore = site.hits(path);
        auto request = get(path, c.policy);
        EXPECT_FALSE(request->error());
        EXPECT_TRUE(request->complete());
        EXPECT_EQ(site.hits(path) - hitsBefore, c.loads ? 1 : 0);
        EXPECT_EQ(request->responseData(), c.body);
        // A null body stands for nothing stored, so a request that neither loads nor finds
        // anything must not claim a cached response.
        EXPECT_EQ(request->didUseCachedResponse(), !c.loads && !c.body.isNull());
    }
}

TEST_F(DownloadCacheTest, ANotModifiedReplyRefreshesTheExpiryAndAnswersFromTheCache)
{
    const QString path = QStringLiteral("/report");
    const QString past = httpDate(QDateTime::currentDateTimeUtc().addDays(-1));
    site.answer(path, ScriptedReply{200,
                                    {{"ETag", "\"v1\""},
                                     {"Last-Modified", past},
                                     {"Expires", past},
                                     {"Content-Type", "text/plain; charset=utf-8"}},
                                    "first version"});
    ASSERT_EQ(get(path)->responseData(), "first version");
    // The stored reply must already be stale, or policy 4 would answer without asking and the 304
    // would never come.
    ASSERT_LT(storedExpiry(path), now());

    // The server sends 304 only if the request carries the stored ETag; a request without it would
    // get "second version" and fail the body check.
    site.answer(path, [](const ScriptedSite::Seen& seen) {
        if (seen.header(QStringLiteral("If-None-Match")) == QLatin1String("\"v1\""))
            return ScriptedReply{304, {{"Cache-Control", "max-age=300"}}, {}};
        return ScriptedReply{200, {}, "second version"};
    });
    auto revalidated = get(path, 4);
    ASSERT_FALSE(revalidated->error());
    EXPECT_EQ(site.hits(path), 2);
    EXPECT_EQ(site.last(path).header(QStringLiteral("If-Modified-Since")), past);
    EXPECT_TRUE(revalidated->didUseCachedResponse());
    EXPECT_EQ(revalidated->responseData(), "first version");
    EXPECT_EQ(revalidated->responseString(), QStringLiteral("first version"));
    // The request reports the status stored with the body, 200, and not the 304 that came from the
    // server.
    EXPECT_EQ(revalidated->responseStatusCode(), 200);
    // The 304 brings no body, but its max-age=300 replaces the stored expiry of a day ago.
    EXPECT_NEAR(storedExpiry(path), now() + 300, 5);

    // Current again: the next request does not reach the server.
    EXPECT_EQ(get(path, 4)->responseData(), "first version");
    EXPECT_EQ(site.hits(path), 2);
}

TEST_F(DownloadCacheTest, AFailedLoadFallsBackToTheStoredResponseOnlyWhenAskedTo)
{
    const QString path = QStringLiteral("/offline.txt");
    site.answer(path, ScriptedReply{200, {}, "saved earlier"});
    const QUrl url = site.url(path);
    ASSERT_EQ(getURL(url)->responseData(), "saved earlier");
    site.stop();

    // Policy 8 asks the server although a reply is stored, so the stopped server shows up as error
    // 1.
    auto withoutFallback = getURL(url, 8);
    ASSERT_TRUE(withoutFallback->error());
    EXPECT_EQ(withoutFallback->error()->code(), 1);

    // Adding 64 gives 72: the server is still tried first, and the stored reply is used only when
    // that fails.
    auto withFallback = getURL(url, 8 | 64);
    EXPECT_FALSE(withFallback->error());
    EXPECT_TRUE(withFallback->didUseCachedResponse());
    EXPECT_EQ(withFallback->responseData(), "saved earlier");
}

TEST_F(DownloadCacheTest, ASessionResponseShadowsAPermanentOneUntilTheSessionIsCleared)
{
    const QString path = QStringLiteral("/both");
    site.answer(path, ScriptedReply{200, {}, "permanent"});
    get(path, 0, 1);
    site.answer(path, ScriptedReply{200, {}, "session"});
    get(path, 0, 0);
    // Both stores hold the URL now, and the session one is looked in first. Clearing storage
    // policy 0 removes just that copy and uncovers the permanent one.
    EXPECT_EQ(cache->cachedResponseDataForURL(site.url(path)), "session");
    EXPECT_FALSE(cache->clearCachedResponsesForStoragePolicy(0));
    EXPECT_EQ(cache->cachedResponseDataForURL(site.url(path)), "permanent");
    // A new storage path starts a new session: session responses of the old one go.
    get(path, 0, 0);
    // Setting the same path again is enough to start a new session; the permanent response stays.
    EXPECT_FALSE(cache->setStoragePath(folder.filePath(QStringLiteral("cache"))));
    EXPECT_EQ(cache->cachedResponseDataForURL(site.url(path)), "permanent");
}

TEST_F(DownloadCacheTest, UnreadableStoredHeadersCountAsNothingStored)
{
    const QString path = QStringLiteral("/broken");
    // The max-age=600 keeps this reply current, so in the first round an undamaged copy would have
    // answered policy 4 without a hit.
    site.answer(path, ScriptedReply{200, {{"Cache-Control", "max-age=600"}}, "stored"});
    get(path);
    const QString headersPath = cache->pathToCachedResponseHeadersForURL(site.url(path));
    ASSERT_FALSE(headersPath.isNull());
    for (const QByteArray& damage :
         {QByteArray("<plist version=\"1.0\"><dict><key>Etag</key>"), QByteArray("not xml"),
          QByteArray("<plist><array/></plist>"),
          QByteArray("<plist><dict><key>a</key><data>AA==</data></dict></plist>")}) {
        SCOPED_TRACE(damage.constData());
        QFile file(headersPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damage);
        file.close();
        EXPECT_TRUE(cache->cachedResponseHeadersForURL(site.url(path)).isEmpty());
        site.answer(path, ScriptedReply{200, {}, "reloaded"});
        const int hits = site.hits(path);
        EXPECT_EQ(get(path, 4)->responseData(), "reloaded");
        EXPECT_EQ(site.hits(path), hits + 1);
        // The reload writes over the damaged entry, so the next round has a whole one to damage
        // again.
        EXPECT_EQ(cache->cachedResponseDataForURL(site.url(path)), "reloaded");
    }
}

TEST_F(DownloadCacheTest, FolderProblemsAreAnsweredAndLoggedByName)
{
    LogCapture log;
    const QString plainFile = folder.filePath(QStringLiteral("occupied"));
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Case {
        QString path;
        const char* name;
        QString text;
    };
    // Two levels of parents are missing here, and the cache does not create them, so this path
    // fails.
    const QString orphan = folder.filePath(QStringLiteral("missing/parent/cache"));
    const Case cases[] = {
        {plainFile, "FileExistsAtCachePath",
         QStringLiteral("Cannot create a directory for the cache at '%1', because a file already "
                        "exists")
             .arg(plainFile)},
        {orphan, "FailedToCreateCacheDirectory",
         QStringLiteral("Failed to create a directory for the cache at '%1'").arg(orphan)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<NXCacheFailure> failure = cache->setStoragePath(c.path);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->name, QLatin1String(c.name));
        EXPECT_EQ(failure->reason, c.text);
        EXPECT_TRUE(log.contains(QStringLiteral("ERROR: %1: %2").arg(QLatin1String(c.name), c.text)));
    }
    // Nothing is stored or found there, and requests go on without the cache.
    site.answer(QStringLiteral("/x"), ScriptedReply{200, {}, "x"});
    EXPECT_EQ(get(QStringLiteral("/x"))->responseData(), "x");
    // The good folder from SetUp is not fallen back to after the failures: the reply is fetched
    // but not kept.
    EXPECT_TRUE(cache->cachedResponseDataForURL(site.url(QStringLiteral("/x"))).isNull());
}
