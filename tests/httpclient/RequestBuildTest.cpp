// Building a request: method and length for bodies in memory and in files, persistent
// connections, cookies, the default headers and their overrides, copies, and messages that
// would break apart.
#include "RecordingRequest.h"

#include "EventLoop.h"

#include "httpclient/NXCookieStorage.h"
#include "httpclient/NXDataDecompressor.h"
#include "httpclient/NXRequestThread.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The cookie test relies on this host: a cookie stored for it must not reach a request to
// other.org.
const QString Url = QStringLiteral("http://example.com/sync/call");

// Looks the name up in the message built by the run, so call it after startSynchronous(). A header
// that was not set comes back as a null string, which is how tests check with isNull() that none
// was sent.
QString header(const std::shared_ptr<RecordingRequest>& request, const char* name)
{
    return request->requestMessage().headers.value(QString::fromLatin1(name));
}

class RequestBuildTest : public ::testing::Test {
protected:
    // Cookie storage and the default user agent are shared by the whole process, so both are reset
    // before each test. Without this, the "stored" cookie saved by one test would join the Cookie
    // header expected by another, and the results would depend on test order.
    void SetUp() override
    {
        NXCookieStorage::sharedStorage().removeAllCookies();
        // DefaultHeadersAndTheirOverrides compares the User-Agent header with this exact string,
        // so change both together.
        NXHTTPRequest::setDefaultUserAgentString(QStringLiteral("Brivanta 1.0 (X11)"));
    }
};

} // namespace

// Runs each row through a full start and compares the built message. A body with content turns
// GET, DELETE and HEAD into POST but leaves PUT alone; an empty body changes nothing and sends no
// length.
TEST_F(RequestBuildTest, BodiesSetMethodAndContentLength)
{
    struct Case {
        const char* method;
        QByteArray body;
        const char* sentMethod;
        const char* length; // null: no header
    };
    // The second and last rows differ only in the body: "" makes an empty but non-null QByteArray,
    // so appendPostData() is called with nothing, while QByteArray() is null and skips the call.
    // Both must stay a GET without a Content-Length.
    const Case cases[] = {
        {"GET", "abc", "POST", "3"},
        {"GET", "", "GET", nullptr},
        {"DELETE", "x", "POST", "1"},
        {"HEAD", "xy", "POST", "2"},
        {"PUT", "abcd", "PUT", "4"},
        {"GET", QByteArray(), "GET", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + std::string(" ") + c.body.toStdString());
        auto request = RecordingRequest::make(Url);
        request->setRequestMethod(QString::fromLatin1(c.method));
        // Tests for null, not for empty, so that the row with "" still goes through
        // appendPostData().
        if (!c.body.isNull())
            request->appendPostData(c.body);
        request->startSynchronous();
        EXPECT_FALSE(request->error());
        // One start shows that the build succeeded and control reached the overridden
        // startRequest() exactly once.
        EXPECT_EQ(request->starts, 1);
        EXPECT_EQ(request->requestMessage().method, QString::fromLatin1(c.sentMethod));
        EXPECT_EQ(header(request, "Content-Length"),
                  c.length ? QString::fromLatin1(c.length) : QString());
        EXPECT_EQ(request->postLength(), uint64_t(c.body.size()));
    }
}

TEST_F(RequestBuildTest, BodiesInFilesAreCountedFromTheFile)
{
    // The folder is deleted with this object, so it has to outlive each request that reads the
    // body file.
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("body"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(300000, 'z'));
    file.close();

    // The same body is built in memory and on disk. Both must give the same method and length:
    // 300000 bytes from the file plus 4 from "tail" make 300004.
    for (const bool fromDisk : {false, true}) {
        SCOPED_TRACE(fromDisk);
        auto request = RecordingRequest::make(Url);
        // The mode is chosen before anything is appended, because the appends that follow have to
        // know whether to collect the body in memory or in a temporary file.
        request->setShouldStreamPostDataFromDisk(fromDisk);
        request->appendPostDataFromFile(source);
        request->appendPostData("tail");
        request->startSynchronous();
        EXPECT_EQ(request->requestMessage().method, QStringLiteral("POST"));
        EXPECT_EQ(header(request, "Content-Length"), QStringLiteral("300004"));
        EXPECT_EQ(request->didCreateTemporaryPostDataFile(), fromDisk);
    }

    // A body file that cannot be read fails with code 8.
    auto request = RecordingRequest::make(Url);
    // The path is set directly instead of being appended, so the absent file is noticed only when
    // the run asks for its attributes. The request fails there, before startRequest(), which is
    // why starts stays 0.
    request->setPostBodyFilePath(folder.filePath(QStringLiteral("missing")));
    request->startSynchronous();
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code(), 8);
    EXPECT_EQ(request->error()->localizedDescription(),
              QStringLiteral("Failed to get attributes for file at path '%1'")
                  .arg(folder.filePath(QStringLiteral("missing"))));
    EXPECT_EQ(request->starts, 0);
}

// Checks that the length describes the compressed bytes and that unpacking them restores the
// original body, both in memory and on disk.
TEST_F(RequestBuildTest, CompressedBodiesAreSentAsGzip)
{
    const QByteArray body(50000, 'q');
    for (const bool fromDisk : {false, true}) {
        SCOPED_TRACE(fromDisk);
        auto request = RecordingRequest::make(Url);
        request->setShouldStreamPostDataFromDisk(fromDisk);
        request->setShouldCompressRequestBody(true);
        request->appendPostData(body);
        request->startSynchronous();
        EXPECT_FALSE(request->error());
        EXPECT_EQ(header(request, "Content-Encoding"), QStringLiteral("gzip"));
        // An in-memory body leaves its compressed form here. A streamed one leaves it in a file,
        // which is read back below so that both modes share the same checks.
        QByteArray sent = request->compressedPostBody();
        if (fromDisk) {
            QFile file(request->compressedPostBodyFilePath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            sent = file.readAll();
        }
        // The length must be that of the gzip data, not the 50000 bytes of the original, or the
        // receiver would wait for bytes that never come.
        EXPECT_EQ(header(request, "Content-Length"), QString::number(sent.size()));
        EXPECT_EQ(NXDataDecompressor::uncompressData(sent, nullptr), body);
    }
}

TEST_F(RequestBuildTest, TemporaryBodyFilesArePrivateAndGoWithTheRequest)
{
    // Declared outside the inner block so that the path can still be checked once the request that
    // owned the file is gone.
    QString path;
    {
        auto request = RecordingRequest::make(Url);
        request->setShouldStreamPostDataFromDisk(true);
        request->appendPostData("secret");
        path = request->postBodyFilePath();
        ASSERT_FALSE(path.isEmpty());
        struct stat info;
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The mask keeps only the permission bits of st_mode; 0600 means the owner may read and
        // write and nobody else has access.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // The file name must not carry the process id, which would make it predictable.
        EXPECT_FALSE(QFileInfo(path).fileName().contains(QString::number(getpid())));

        // A second request gets another file.
        auto other = RecordingRequest::make(Url);
        other->setShouldStreamPostDataFromDisk(true);
        other->appendPostData("x");
        EXPECT_NE(other->postBodyFilePath(), path);
    }
    // Leaving the block dropped the last reference to the request, and its temporary file must
    // have been removed with it. The request was never started, so the removal cannot depend on a
    // run.
    EXPECT_FALSE(QFile::exists(path));
}

// Looks only at what the setters do: no request is started, so the flag is read before a run could
// change the method.
TEST_F(RequestBuildTest, PersistentConnectionsTurnOffForBodiesAndWritingMethods)
{
    // The members are applied in the order first, body, second. A null body or a null second
    // method skips that step.
    struct Case {
        const char* first;
        QByteArray body;
        const char* second;
        bool persistent;
    };
    // The last two rows share "GET" and "abc"; only the later change to PATCH separates true from
    // false. The order of calls therefore matters: setting the method looks at the body already
    // present, while appending a body leaves the flag alone.
    const Case cases[] = {
        {"POST", QByteArray(), nullptr, false},
        {"PUT", QByteArray(), nullptr, false},
        {"GET", QByteArray(), nullptr, true},
        {"DELETE", QByteArray(), nullptr, true},
        // A body appended after "GET" leaves them on until the run makes it a POST.
        {"GET", "abc", nullptr, true},
        // Changing the method while a body is set turns them off.
        {"GET", "abc", "PATCH", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        auto request = RecordingRequest::make(Url);
        request->setRequestMethod(QString::fromLatin1(c.first));
        if (!c.body.isNull())
            request->appendPostData(c.body);
        if (c.second)
            request->setRequestMethod(QString::fromLatin1(c.second));
        EXPECT_EQ(request->shouldAttemptPersistentConnection(), c.persistent);
    }
}

TEST_F(RequestBuildTest, CookiesAreSentInOrderAndTheCallersListIsKept)
{
    // The list is held by shared pointer, and the test keeps its own reference to see what the
    // requests do to it.
    auto cookies = std::make_shared<QList<NXHTTPCookie>>(
        QList<NXHTTPCookie>{NXHTTPCookie("a", "1"), NXHTTPCookie("b", "2")});

    auto plain = RecordingRequest::make(Url);
    // With persistence off the shared storage stays out of it, so the header can only come from
    // the caller's list.
    plain->setUseCookiePersistence(false);
    plain->setRequestCookies(cookies);
    // A Cookie header added by hand gives way to the one built from the list: the result is "a=1;
    // b=2", without "caller=own".
    plain->addRequestHeader(QStringLiteral("Cookie"), QStringLiteral("caller=own"));
    plain->startSynchronous();
    EXPECT_EQ(header(plain, "Cookie"), QStringLiteral("a=1; b=2"));
    // Compares the pointers, so the request must still hold the very same list object, not an
    // equal copy.
    EXPECT_EQ(plain->requestCookies(), cookies);
    EXPECT_EQ(cookies->size(), 2);

    // With the shared storage in use its cookies for the URL join the caller's own list.
    NXCookieStorage::sharedStorage().setCookies({NXHTTPCookie("stored", "3")}, QUrl(Url));
    // Persistence is left at its default here, which brings the storage into use.
    auto persistent = RecordingRequest::make(Url);
    persistent->setRequestCookies(cookies);
    persistent->startSynchronous();
    EXPECT_EQ(header(persistent, "Cookie"), QStringLiteral("a=1; b=2; stored=3"));
    // The stored cookie was appended to the caller's own list in place, after a and b, so the
    // test's reference sees it grow from 2 to 3. Code that reuses a list for several requests has
    // to expect this.
    EXPECT_EQ(cookies->size(), 3);

    // Another host gets none of the stored cookies, and no header without cookies.
    auto other = RecordingRequest::make(QStringLiteral("http://other.org/"));
    other->startSynchronous();
    EXPECT_TRUE(header(other, "Cookie").isNull());
}

TEST_F(RequestBuildTest, DefaultHeadersAndTheirOverrides)
{
    auto plain = RecordingRequest::make(Url);
    plain->startSynchronous();
    EXPECT_EQ(header(plain, "User-Agent"), QStringLiteral("Brivanta 1.0 (X11)"));
    EXPECT_EQ(header(plain, "Accept-Encoding"), QStringLiteral("gzip"));
    EXPECT_TRUE(header(plain, "Content-Encoding").isNull());

    auto own = RecordingRequest::make(Url);
    // A user agent set on the request takes the place of the process-wide default.
    own->setUserAgent(QStringLiteral("RESTClient/3"));
    own->addRequestHeader(QStringLiteral("Accept-Encoding"), QStringLiteral("br"));
    own->startSynchronous();
    EXPECT_EQ(header(own, "User-Agent"), QStringLiteral("RESTClient/3"));
    // The caller's own "Accept-Encoding" gives way while compressed replies are allowed.
    EXPECT_EQ(header(own, "Accept-Encoding"), QStringLiteral("gzip"));

    // A User-Agent header added by hand outranks setUserAgent(), so the order of precedence is
    // added header, then the request's own setting, then the default.
    auto named = RecordingRequest::make(Url);
    named->setUserAgent(QStringLiteral("ignored"));
    named->addRequestHeader(QStringLiteral("User-Agent"), QStringLiteral("caller"));
    // With compressed replies refused, the request no longer writes its own Accept-Encoding, and
    // the caller's "identity" survives.
    named->setAllowCompressedResponse(false);
    named->addRequestHeader(QStringLiteral("Accept-Encoding"), QStringLiteral("identity"));
    named->startSynchronous();
    EXPECT_EQ(header(named, "User-Agent"), QStringLiteral("caller"));
    EXPECT_EQ(header(named, "Accept-Encoding"), QStringLiteral("identity"));
}

TEST_F(RequestBuildTest, BasicCredentialsArePresentedBeforeAnyChallenge)
{
    auto request = RecordingRequest::make(Url);
    request->setUsername(QStringLiteral("anna"));
    request->setPassword(QStringLiteral("pässword"));
    request->setAuthenticationScheme(NXHTTPRequest::BasicAuthenticationScheme);
    request->startSynchronous();
    // The expected value is Base64 over the bytes of "anna:pässword" as the compiler stores them.
    // With UTF-8 source the "ä" counts as two bytes, so a request that encoded the password as
    // Latin-1 would not match.
    EXPECT_EQ(header(request, "Authorization"),
              QStringLiteral("Basic ") + QString::fromLatin1(QByteArray("anna:pässword").toBase64()));

    auto withheld = RecordingRequest::make(Url);
    withheld->setUsername(QStringLiteral("anna"));
    withheld->setPassword(QStringLiteral("secret"));
    withheld->setAuthenticationScheme(NXHTTPRequest::BasicAuthenticationScheme);
    // The credentials are the same kind as above; this switch alone keeps them out of the first
    // message.
    withheld->setShouldPresentCredentialsBeforeChallenge(false);
    withheld->startSynchronous();
    EXPECT_TRUE(header(withheld, "Authorization").isNull());
}

TEST_F(RequestBuildTest, LineBreaksAndNulsInTheMessageAreRefused)
{
    // Each row fills just the part it tests; the parts left null are not set on the request.
    struct Case {
        const char* what;
        QString name;
        QString value;
        QByteArray cookieValue;
        QString method;
    };
    // A line break or NUL in any part would end a header line early and let the rest be read as
    // further headers or a second request. The NUL row passes the length 3 explicitly, because
    // fromUtf16() would otherwise stop at the zero and leave a harmless "a".
    const Case cases[] = {
        {"value CRLF", QStringLiteral("X-Note"), QStringLiteral("a\r\nHost: evil"), {}, {}},
        {"value LF", QStringLiteral("X-Note"), QStringLiteral("a\nb"), {}, {}},
        {"value NUL", QStringLiteral("X-Note"), QString::fromUtf16(u"a\0b", 3), {}, {}},
        {"name CR", QStringLiteral("X-\rNote"), QStringLiteral("a"), {}, {}},
        {"name colon", QStringLiteral("X-Note: injected"), QStringLiteral("a"), {}, {}},
        {"cookie", {}, {}, "1\r\n\r\nGET /admin HTTP/1.1", {}},
        {"method", {}, {}, {}, QStringLiteral("GET /x HTTP/1.1\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto request = RecordingRequest::make(Url);
        if (!c.name.isNull())
            request->addRequestHeader(c.name, c.value);
        if (!c.cookieValue.isNull()) {
            request->setUseCookiePersistence(false);
            request->setRequestCookies(std::make_shared<QList<NXHTTPCookie>>(
                QList<NXHTTPCookie>{NXHTTPCookie("session", c.cookieValue)}));
        }
        if (!c.method.isNull())
            request->setRequestMethod(c.method);
        request->startSynchronous();
        ASSERT_TRUE(request->error());
        // The same code as for an unusable URL: in both cases no message could be built.
        EXPECT_EQ(request->error()->code(), 5);
        EXPECT_EQ(request->error()->localizedDescription(),
                  QStringLiteral("Unable to create request (bad url?)"));
        EXPECT_EQ(request->starts, 0);
        // A request refused while being built must still end as finished even though
        // startRequest() never ran, so code waiting for it is not left hanging.
        EXPECT_TRUE(request->isFinished());
    }
}

// Sets distinct, non-default values so that a setting that is not carried over shows up.
// HEADRequest() takes the configuration but neither body nor tag, and links back to its main
// request; copy() takes body, tag and user info too, and has no main request.
TEST_F(RequestBuildTest, HEADRequestAndCopyCarryTheConfiguration)
{
    auto request = RecordingRequest::make(Url);
    request->addRequestHeader(QStringLiteral("X-One"), QStringLiteral("1"));
    request->setRequestCookies(std::make_shared<QList<NXHTTPCookie>>(
        QList<NXHTTPCookie>{NXHTTPCookie("a", "1")}));
    request->setUsername(QStringLiteral("user"));
    request->setProxyHost(QStringLiteral("proxy.local"));
    request->setProxyPort(3128);
    request->setTimeOutSeconds(42);
    request->setUseHTTPVersionOne(true);
    request->setValidatesSecureCertificate(false);
    request->setNumberOfTimesToRetryOnTimeout(2);
    request->setPersistentConnectionTimeoutSeconds(7);
    request->setTag(99);
    request->setUserInfo({{QStringLiteral("k"), 1}});
    request->appendPostData("body");

    std::shared_ptr<NXHTTPRequest> head = request->HEADRequest();
    // The derived request must be of this class as well, or starting it below would run another
    // class's startRequest() instead of the recording one.
    EXPECT_TRUE(std::dynamic_pointer_cast<RecordingRequest>(head));
    EXPECT_EQ(head->requestMethod(), QStringLiteral("HEAD"));
    EXPECT_EQ(head->mainRequest(), request);
    EXPECT_EQ(head->requestHeaders().value(QStringLiteral("X-One")), QStringLiteral("1"));
    // Different pointers with equal contents: the HEAD request has its own list, so cookies that
    // join it during a run do not appear in the main request's list.
    EXPECT_NE(head->requestCookies(), request->requestCookies());
    EXPECT_EQ(*head->requestCookies(), *request->requestCookies());
    EXPECT_EQ(head->username(), QStringLiteral("user"));
    EXPECT_EQ(head->proxyPort(), 3128);
    EXPECT_EQ(head->timeOutSeconds(), 42);
    EXPECT_TRUE(head->useHTTPVersionOne());
    EXPECT_FALSE(head->validatesSecureCertificate());
    EXPECT_EQ(head->numberOfTimesToRetryOnTimeout(), 2);
    EXPECT_EQ(head->persistentConnectionTimeoutSeconds(), 7);
    EXPECT_TRUE(head->postBody().isNull());
    EXPECT_EQ(head->tag(), 0);

    // Copied from the original request, not from the HEAD request, after HEADRequest() was called;
    // the body and tag seen below show that the call left them in place.
    std::shared_ptr<NXHTTPRequest> copy = request->copy();
    EXPECT_TRUE(std::dynamic_pointer_cast<RecordingRequest>(copy));
    EXPECT_EQ(copy->url(), QUrl(Url));
    EXPECT_EQ(copy->postBody(), QByteArray("body"));
    EXPECT_EQ(copy->requestHeaders(), request->requestHeaders());
    EXPECT_EQ(copy->tag(), 99);
    EXPECT_EQ(copy->userInfo(), request->userInfo());
    EXPECT_EQ(copy->proxyHost(), QStringLiteral("proxy.local"));
    EXPECT_EQ(copy->timeOutSeconds(), 42);
    EXPECT_FALSE(copy->mainRequest());

    // The HEAD request sends its main request's headers and cookies, and reports nothing.
    auto delegate = std::make_shared<CountingDelegate>();
    // startRequest() calls requestStarted() and requestFinished() as usual, so the zero below
    // shows that the request itself holds the reports back.
    head->setDelegate(delegate);
    head->startSynchronous();
    EXPECT_EQ(head->requestMessage().method, QStringLiteral("HEAD"));
    EXPECT_EQ(head->requestMessage().headers.value(QStringLiteral("Cookie")),
              QStringLiteral("a=1"));
    EXPECT_EQ(delegate->started + delegate->finished, 0);
}

TEST_F(RequestBuildTest, UnusableURLsFailWithCode5)
{
    // An empty string, a URL without scheme or host, and an IPv6 host whose bracket is never
    // closed. Each is refused before startRequest().
    for (const char* url : {"", "relative/path", "http://[::1"}) {
        SCOPED_TRACE(url);
        auto request = RecordingRequest::make(QString::fromLatin1(url));
        request->startSynchronous();
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code(), 5);
        EXPECT_EQ(request->starts, 0);
    }
}

TEST_F(RequestBuildTest, ARequestCancelledBeforeItStartsNeverRuns)
{
    auto request = RecordingRequest::make(Url);
    request->cancel();
    // The mark may be set later, on the request thread, so the test waits for it; starting at once
    // could overtake the cancellation.
    ASSERT_TRUE(runEventLoopUntil([&] { return request->isCancelled(); }));
    request->startSynchronous();
    EXPECT_EQ(request->starts, 0);
    EXPECT_FALSE(request->inProgress());
    ASSERT_TRUE(request->error());
    // The cancellation supplies the error, and starting afterwards must not replace it.
    EXPECT_EQ(request->error()->code(), 4);
    // The request thread finishes the cancellation after marking it: the process must not end
    // under it.
    std::atomic<bool> settled = false;
    // Queued behind the rest of the cancellation, so once it has run that work is done too. It
    // refers to a local variable, which is another reason to wait for it before returning.
    NXRequestThread::sharedThread().perform([&settled] { settled = true; });
    EXPECT_TRUE(runEventLoopUntil([&] { return settled.load(); }));
}

TEST(RequestThread, SettlingWaitsForTheWorkQueuedBeforeItOrGivesUpAtItsLimit)
{
    // The queued works refer to these locals, so the test must see them all run before it returns.
    std::atomic<bool> release = false;
    std::atomic<int> ran = 0;
    NXRequestThread& thread = NXRequestThread::sharedThread();
    // Holds the request thread until release is set, so that whatever is queued after it has to
    // wait.
    thread.perform([&] {
        while (!release.load())
            std::this_thread::yield();
        ++ran;
    });
    thread.perform([&] { ++ran; });
    // Held up: the limit ends the wait, and nothing queued was skipped.
    EXPECT_FALSE(NXRequestThread::settle(std::chrono::milliseconds(50)));
    // Still 0 because the first work spins before its increment and the second is stuck behind it.
    EXPECT_EQ(ran.load(), 0);
    release = true;
    // The 20 seconds are only an upper limit for slow machines; the wait ends as soon as the queue
    // has been worked off.
    EXPECT_TRUE(NXRequestThread::settle(std::chrono::seconds(20)));
    // Both works ran, so the wait that gave up earlier did not drop them.
    EXPECT_EQ(ran.load(), 2);
    // On the thread itself it cannot wait for itself.
    std::atomic<int> onThread = -1;
    // The initial -1 tells "never ran" apart from the two answers, 0 for false and 1 for true.
    // Waiting here for work on its own thread would block that thread.
    thread.perform([&] { onThread = NXRequestThread::settle(std::chrono::seconds(20)) ? 1 : 0; });
    // Called from the test's thread, this waits for the work queued just before it, so onThread is
    // set when it is read.
    EXPECT_TRUE(NXRequestThread::settle(std::chrono::seconds(20)));
    EXPECT_EQ(onThread.load(), 1);
}

// Delayed work runs at its own time whatever was delayed before it: work due sooner than all
// held so far, work behind later work, and work behind work due at the same moment.
TEST(RequestThread, DelayedWorkRunsAtItsTimeWhateverWasDelayedBeforeIt)
{
    struct Runs {
        std::mutex lock;
        std::condition_variable changed;
        QStringList names;
    };
    // Shared ownership is needed because "last" is due only after 60 seconds and stays queued when
    // the test returns. Each work holds its own reference, so it never touches a dead local.
    const auto runs = std::make_shared<Runs>();
    // Builds a work that notes its name when it runs. Keeping the bare pointer is fine because the
    // names are string literals.
    const auto work = [runs](const char* name) {
        return [runs, name] {
            {
                std::lock_guard guard(runs->lock);
                runs->names << QString::fromLatin1(name);
            }
            // Notifies after the inner block has released the lock, so the woken waiter can take
            // it at once.
            runs->changed.notify_all();
        };
    };
    // Whether `count` works ran within `seconds`.
    const auto ran = [&](int count, int seconds) {
        std::unique_lock guard(runs->lock);
        // The condition is checked before waiting, so works that ran earlier are counted and a
        // notification sent too early is not missed. The result is false only if the count is
        // still short at the limit.
        return runs->changed.wait_for(guard, std::chrono::seconds(seconds),
                                      [&] { return runs->names.size() >= count; });
    };
    NXRequestThread& thread = NXRequestThread::sharedThread();
    // Stays pending throughout: the two waits below take at most 40 seconds together, so it cannot
    // be among the names compared at the end.
    thread.performAfter(60, work("last"));
    thread.performAfter(0.01, work("soon"));
    ASSERT_TRUE(ran(1, 20)) << "work due before all held must not wait for them";
    thread.performAfter(3, work("later"));
    // Due at about 0.05 seconds, before "later" at 3 although it was queued after it, so it has to
    // be placed ahead of it.
    thread.performAfter(0.05, work("sooner"));
    // Same delay as "sooner" but queued after it; the expected list has it running second.
    thread.performAfter(0.05, work("same time"));
    // Four works are soon, sooner, same time and later, so this normally takes about 3 seconds.
    ASSERT_TRUE(ran(4, 20));
    // The request thread writes to the list under this lock, so reading it for the comparison
    // needs the lock as well.
    std::lock_guard guard(runs->lock);
    EXPECT_EQ(runs->names, (QStringList {"soon", "sooner", "same time", "later"}));
}
