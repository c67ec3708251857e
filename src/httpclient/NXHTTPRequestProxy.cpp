// NXHTTPRequest: choosing the proxy of a run: the caller's, the system's (the environment), or
// the one an auto-configuration script answers, fetched from a file or over HTTP first.
#include "httpclient/NXHTTPRequest.h"

#include "httpclient/NXProxyAutoConfig.h"
#include "httpclient/NXProxySettings.h"
#include "httpclient/NXSocketHTTPStream.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace {

// A script file larger than this is not a script.
constexpr qint64 kMaximumScriptFileSize = 4 * 1024 * 1024;

// Guards the raise of the shared queue's width while a script is fetched.
std::mutex& queueWidthLock()
{
    static std::mutex lock;
    return lock;
}

void widenSharedQueue(int change)
{
    std::lock_guard guard(queueWidthLock());
    const std::shared_ptr<NXOperationQueue> queue = NXHTTPRequest::sharedQueue();
    queue->setMaxConcurrentOperationCount(queue->maxConcurrentOperationCount() + change);
}

} // namespace

QString NXHTTPRequest::decodeScript(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

bool NXHTTPRequest::configureProxies()
{
    if (isPACFileRequest_ || !proxyHost().isEmpty() || proxyPort_ != 0)
        return true;
    if (!PACurl().isEmpty()) {
        fetchPACFile();
        return false;
    }
    const std::optional<QList<NXProxySettings::Proxy>> proxies
        = NXProxySettings::proxiesForURL(url_);
    if (proxies && !proxies->isEmpty()
        && proxies->first().type == NXProxySettings::AutoConfigurationURLType) {
        setPACurl(proxies->first().autoConfigurationURL);
        fetchPACFile();
        return false;
    }
    if (!proxies) {
        destroyReadStream();
        failWithError(NXHTTPError::requestError(
            6, QStringLiteral("Unable to obtain information on proxy servers needed for request")));
        return false;
    }
    if (proxies->isEmpty())
        return true;
    const NXProxySettings::Proxy& proxy = proxies->first();
    setProxyHost(proxy.host);
    proxyPort_ = proxy.port;
    setProxyType(proxy.type);
    // Credentials written into the variable serve when the caller gave none.
    if (!proxy.username.isNull() && proxyUsername().isNull()) {
        setProxyUsername(proxy.username);
        setProxyPassword(proxy.password);
    }
    return true;
}

void NXHTTPRequest::openConnectionAhead()
{
    // Only where configureProxies() will find no proxy: a connection made ahead never goes
    // around one.
    if (connectionAhead_ || shouldAttemptPersistentConnection_ || isPACFileRequest_
        || !proxyHost().isEmpty() || proxyPort_ != 0 || !PACurl().isEmpty())
        return;
    const std::optional<QList<NXProxySettings::Proxy>> proxies
        = NXProxySettings::proxiesForURL(url_);
    if (!proxies || !proxies->isEmpty())
        return;
    auto stream = std::dynamic_pointer_cast<NXSocketHTTPStream>(createStream());
    if (stream && stream->connectAhead())
        connectionAhead_ = std::move(stream);
}

void NXHTTPRequest::fetchPACFile()
{
    const QUrl location = PACurl();
    const QString scheme = location.scheme().toLower();
    if (location.isLocalFile()) {
        // Only a plain file is read: a pipe or device could hold the request forever.
        const QFileInfo info(location.toLocalFile());
        QFile file(info.filePath());
        if (info.isFile() && info.size() <= kMaximumScriptFileSize
            && file.open(QIODevice::ReadOnly))
            runPACScript(decodeScript(file.read(kMaximumScriptFileSize)));
        startRequest();
        return;
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        startRequest();
        return;
    }
    std::shared_ptr<NXHTTPRequest> fetch = requestWithURL(location);
    fetch->setPACFileRequest(true);
    fetch->setTimeOutSeconds(timeOutSeconds_);
    fetch->setDownloadCache(nullptr);
    // A script server could otherwise send without end: the fetch fails past a script's size.
    fetch->setMaximumResponseBodyLength(uint64_t(kMaximumScriptFileSize));
    if (isSynchronous_) {
        fetch->startSynchronous();
        if (!fetch->error())
            runPACScript(decodeScript(fetch->responseData()));
        startRequest();
        return;
    }
    PACFileRequest_ = fetch;
    fetch->setQueuePriority(NXOperation::High);
    std::weak_ptr<NXHTTPRequest> weakSelf = sharedSelf();
    std::weak_ptr<NXHTTPRequest> weakFetch = fetch;
    const Block done = [weakSelf, weakFetch] {
        std::shared_ptr<NXHTTPRequest> self = weakSelf.lock();
        if (!self)
            return;
        threadForRequest(self.get()).perform([self, weakFetch] {
            if (std::shared_ptr<NXHTTPRequest> fetched = weakFetch.lock())
                self->finishedDownloadingPACFile(*fetched);
        });
    };
    fetch->setCompletionBlock(done);
    fetch->setFailedBlock(done);
    widenSharedQueue(1);
    fetch->startAsynchronous();
}

void NXHTTPRequest::finishedDownloadingPACFile(NXHTTPRequest& request)
{
    std::lock_guard guard(cancelledLock_);
    if (PACFileRequest_.get() != &request)
        return;
    if (!request.error())
        runPACScript(decodeScript(request.responseData()));
    widenSharedQueue(-1);
    PACFileRequest_.reset();
    if (!cancelled_ && !error())
        startRequest();
}

void NXHTTPRequest::runPACScript(const QString& script)
{
    if (script.isNull())
        return;
    const std::optional<QString> answer
        = NXProxyAutoConfig::evaluate(script, url_, NXProxyAutoConfig::defaultLimits());
    if (!answer || answer->trimmed().isEmpty())
        return;
    const QList<NXProxySettings::Proxy> proxies
        = NXProxySettings::proxiesFromAutoConfigAnswer(*answer);
    // The first entry decides; "DIRECT" or a kind this client cannot use leaves no proxy.
    if (proxies.isEmpty() || proxies.first().type.isEmpty()
        || proxies.first().type == NXProxySettings::NoneType)
        return;
    const NXProxySettings::Proxy& proxy = proxies.first();
    setProxyHost(proxy.host);
    proxyPort_ = proxy.port;
    const bool secure = url_.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    setProxyType(proxy.type == NXProxySettings::HTTPType && secure ? NXProxySettings::HTTPSType
                                                                   : proxy.type);
}
