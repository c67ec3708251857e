// NXHTTPRequest: answering server and proxy challenges: finding credentials (the request, its
// URL, the session stores, the credential storage, a delegate), applying them to the message and
// starting the exchange again; the class-wide session stores and the credential storage.
#include "httpclient/NXHTTPRequest.h"

#include "httpclient/NXCredentialStorage.h"
#include "httpclient/NXProxySettings.h"

#include <QList>

namespace {

// Guards both session stores.
std::recursive_mutex& sessionCredentialsLock()
{
    // A function-local static is built on first use, and C++ makes that initialization
    // thread-safe, so the stores below can be reached during static start-up as well.
    static std::recursive_mutex lock;
    return lock;
}

// Lets one request at a time gather credentials, so that others then find its answer in the
// session store instead of asking again.
std::recursive_mutex& delegateAuthenticationLock()
{
    // Taken after cancelledLock_ and before sessionCredentialsLock(): resumeAfterChallenge() is
    // entered with the first held and searches the session stores inside this one. Keep that order
    // in new code, or two requests can deadlock.
    static std::recursive_mutex lock;
    return lock;
}

// Entries for servers, matched by URL, realm and user. The reference is to the live list, so hold
// sessionCredentialsLock() for as long as it is used.
QList<NXHTTPSessionCredentials>& serverStore()
{
    static QList<NXHTTPSessionCredentials> store;
    return store;
}

// Entries for proxies, matched by host and port alone. The same locking rule holds as for
// serverStore().
QList<NXHTTPSessionCredentials>& proxyStore()
{
    static QList<NXHTTPSessionCredentials> store;
    return store;
}

// Keeps at most one entry per credentials, the newest at the end. If the same credentials are
// applied for /a and then for /b, the /a entry goes and the /b entry remains.
void storeEntry(QList<NXHTTPSessionCredentials>& store, const NXHTTPSessionCredentials& entry)
{
    std::lock_guard guard(sessionCredentialsLock());
    store.removeIf([&](const NXHTTPSessionCredentials& held) {
        return held.credentials == entry.credentials;
    });
    store.append(entry);
}

// Stopping at the first match is enough because storeEntry() does not let two entries with equal
// credentials stand. Null credentials leave the store as it is.
void removeEntry(QList<NXHTTPSessionCredentials>& store, const NXHTTPCredentials& credentials)
{
    if (!credentials)
        return;
    std::lock_guard guard(sessionCredentialsLock());
    for (qsizetype index = 0; index < store.size(); ++index) {
        if (store[index].credentials == credentials) {
            store.removeAt(index);
            return;
        }
    }
}

// One shared error object, used both when no usable credentials are left and when the user
// declines to give them, so a caller sees the same code 3 in both cases.
const NXHTTPErrorPtr& authenticationNeededError()
{
    static const NXHTTPErrorPtr error
        = NXHTTPError::requestError(3, QStringLiteral("Authentication needed"));
    return error;
}

NXHTTPErrorPtr applyFailure(bool proxy)
{
    return NXHTTPError::requestError(
        7,
        proxy ? QStringLiteral("Failed to apply proxy credentials to request")
              : QStringLiteral("Failed to apply credentials to request"));
}

// A CR, LF or NUL in a name that goes into a header would end the header line early: such
// credentials are refused, as every header the caller gives is.
bool hasUnsafeName(const NXHTTPCredentials& credentials)
{
    // Null passes here because the apply methods reject it themselves just after this check,
    // without the "bad url" error.
    if (!credentials)
        return false;
    for (const QString& key : {NXHTTPAuthentication::UsernameKey,
                               NXHTTPAuthentication::AccountDomainKey}) {
        const QString text = credentials->value(key).toString();
        if (text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0)))
            return true;
    }
    return false;
}

NXHTTPErrorPtr unsafeCredentialsError()
{
    return NXHTTPError::requestError(5, QStringLiteral("Unable to create request (bad url?)"));
}

// Null credentials give a null string, which completePair() counts as missing, so a failed lookup
// needs no separate test.
QString userOf(const NXHTTPCredentials& credentials)
{
    return credentials ? credentials->value(NXHTTPAuthentication::UsernameKey).toString()
                       : QString();
}

QString passwordOf(const NXHTTPCredentials& credentials)
{
    return credentials ? credentials->value(NXHTTPAuthentication::PasswordKey).toString()
                       : QString();
}

// The user must be non-empty, but the password need only be non-null: "bob" with "" is complete,
// "bob" with a null password is not. Keep null and empty apart wherever passwords are passed on.
bool completePair(const QString& user, const QString& password)
{
    return !user.isEmpty() && !password.isNull();
}

// An account domain written into the user name as "DOMAIN\user".
std::pair<QString, QString> splitAccountDomain(const QString& user)
{
    // "CORP\bob" gives {"CORP", "bob"}. Plain "bob" makes one piece and "a\b\c" three, so both
    // come back whole with an empty domain.
    const QStringList pieces = user.split(u'\\');
    if (pieces.size() == 2)
        return {pieces[0], pieces[1]};
    return {QString(""), user};
}

// Saving, loading and removing all build their key here, so an entry is found again when host,
// port, protocol and realm are given in the same form each time.
NXCredentialStorage::Space
serverSpace(const QString& host, int32_t port, const QString& protocol, const QString& realm)
{
    return NXCredentialStorage::Space {host, port, protocol, realm, false};
}

// The protocol is left empty, so one saved proxy login serves http and https requests alike; the
// final true keeps it apart from a server on the same host and port.
NXCredentialStorage::Space proxySpace(const QString& host, int32_t port, const QString& realm)
{
    return NXCredentialStorage::Space {host, port, QString(""), realm, true};
}

} // namespace

// ---- Challenges ----

std::shared_ptr<NXHTTPAuthentication> NXHTTPRequest::requestAuthentication() const
{
    // The pointer is copied under the lock, so the caller's challenge stays alive even if another
    // thread replaces the member a moment later.
    std::lock_guard guard(propertyLock_);
    return requestAuthentication_;
}

std::shared_ptr<NXHTTPAuthentication> NXHTTPRequest::proxyAuthentication() const
{
    std::lock_guard guard(propertyLock_);
    return proxyAuthentication_;
}

void NXHTTPRequest::setRequestAuthentication(const std::shared_ptr<NXHTTPAuthentication>& value)
{
    std::lock_guard guard(propertyLock_);
    requestAuthentication_ = value;
}

void NXHTTPRequest::setProxyAuthentication(const std::shared_ptr<NXHTTPAuthentication>& value)
{
    std::lock_guard guard(propertyLock_);
    proxyAuthentication_ = value;
}

// Goes on after a challenge, for the proxy if authenticationNeeded_ is 2 and for the server
// otherwise. The lock is held for the whole attempt and taken again by the proxy variant, so it
// has to be recursive. A request that has failed or been cancelled is left alone.
void NXHTTPRequest::attemptToApplyCredentialsAndResume()
{
    std::lock_guard guard(cancelledLock_);
    if (error() || cancelled_)
        return;
    if (authenticationNeeded_ == 2) {
        attemptToApplyProxyCredentialsAndResume();
        return;
    }
    resumeAfterChallenge(false);
}

void NXHTTPRequest::attemptToApplyProxyCredentialsAndResume()
{
    std::lock_guard guard(cancelledLock_);
    if (error() || cancelled_)
        return;
    resumeAfterChallenge(true);
}

// Shared by server and proxy, with cancelledLock_ already held. It reads the challenge, then
// either drops refused credentials and looks for others, or continues with those already applied,
// or gathers new ones from the session store, the find methods and finally the delegate. Each
// success ends in startRequest(); when someone is asked, it returns with the request still
// waiting.
void NXHTTPRequest::resumeAfterChallenge(bool proxy)
{
    // These lambdas choose the server or proxy member by the flag, so the flow below is written
    // once for both.
    const auto challenge = [&] { return proxy ? proxyAuthentication() : requestAuthentication(); };
    const auto setChallenge = [&](const std::shared_ptr<NXHTTPAuthentication>& value) {
        if (proxy)
            setProxyAuthentication(value);
        else
            setRequestAuthentication(value);
    };
    const auto applied = [&] { return proxy ? proxyCredentials() : requestCredentials(); };
    const auto apply = [&](const NXHTTPCredentials& credentials) {
        return proxy ? applyProxyCredentials(credentials) : applyCredentials(credentials);
    };
    const auto sessionEntry = [&] {
        return proxy ? findSessionProxyAuthenticationCredentials()
                     : findSessionAuthenticationCredentials();
    };
    const auto willAsk = [&] {
        return proxy ? willAskDelegateForProxyCredentials() : willAskDelegateForCredentials();
    };
    const auto fail = [&](const NXHTTPErrorPtr& failure) {
        cancelLoad();
        failWithError(failure);
    };

    // The first challenge creates the object and later replies update it. Schemes that take
    // several round trips, such as NTLM, need the state it carries between them, so it must not be
    // rebuilt on each reply.
    std::shared_ptr<NXHTTPAuthentication> authentication = challenge();
    if (!authentication) {
        authentication = NXHTTPAuthentication::createFromResponse(responseHeaders(), proxy);
        if (!authentication) {
            fail(NXHTTPError::requestError(
                7, QStringLiteral("Failed to get authentication object from response headers")));
            return;
        }
        setChallenge(authentication);
        if (proxy)
            setProxyAuthenticationScheme(authentication->scheme());
        else
            setAuthenticationScheme(authentication->scheme());
    } else {
        authentication->updateFromResponse(responseHeaders());
    }
    // Schemes that use an account domain get a null realm, and a null realm makes
    // findSessionAuthenticationCredentials() skip its realm comparison.
    const QString realm
        = authentication->requiresAccountDomain() ? QString() : authentication->realm();
    if (proxy)
        setProxyAuthenticationRealm(realm);
    else
        setAuthenticationRealm(realm);

    const NXHTTPAuthentication::Validity validity = authentication->validity();
    // The old challenge object is dropped in either case. Only refused credentials lead to another
    // try; a challenge that is invalid for another reason goes straight to the failure below.
    if (validity != NXHTTPAuthentication::Validity::Valid) {
        setChallenge(nullptr);
        if (validity == NXHTTPAuthentication::Validity::BadCredentials) {
            std::unique_lock gathering(delegateAuthenticationLock());
            if (proxy) {
                // Removal reads the credentials from the request, so it has to come before they
                // are set to null.
                removeProxyAuthenticationCredentialsFromSessionStore(proxyCredentials());
                setProxyCredentials(nullptr);
            } else {
                removeAuthenticationCredentialsFromSessionStore(requestCredentials());
                setRequestCredentials(nullptr);
            }
            // Waiting for the gathering lock can take long, so the request's state is tested again
            // before anything is started.
            if (error() || cancelled_)
                return;
            // What is tried next answers this reply's own challenge.
            setChallenge(NXHTTPAuthentication::createFromResponse(responseHeaders(), proxy));
            // With the refused credentials removed first, the search can turn up another entry,
            // for instance one stored by a different request. The find methods are not consulted
            // on this path; after the session store comes the delegate.
            if (useSessionPersistence_ && challenge()) {
                const std::optional<NXHTTPSessionCredentials> entry = sessionEntry();
                if (entry && apply(entry->credentials)) {
                    // apply() has already put the entry back in the session store, so requests
                    // waiting on this lock can find it. Releasing it here keeps them from waiting
                    // on the restart.
                    gathering.unlock();
                    cancelLoad();
                    startRequest();
                    return;
                }
            }
            // The time-out waits while someone is asked.
            lastActivityTime_.reset();
            // The challenge is null if the headers could not be read again, and then there is
            // nothing an answer could be applied to.
            if (challenge() && willAsk())
                return;
        }
        fail(authenticationNeededError());
        return;
    }

    cancelLoad();
    // Credentials were applied earlier and the challenge is still valid, so the same ones answer
    // the next step.
    if (const NXHTTPCredentials credentials = applied()) {
        const bool ntlm = authentication->scheme() == NXHTTPAuthentication::NTLMScheme;
        const int32_t applications
            = proxy ? proxyAuthenticationRetryCount_ : authenticationRetryCount_;
        // NTLM gets two applications. The first challenge finds nothing applied and raises the
        // count to 1; the second sees 1 and applies again, making 2; a third sees 2 and ends with
        // "Authentication needed". Other schemes are not limited here.
        if (ntlm && applications == 2) {
            failWithError(authenticationNeededError());
            return;
        }
        if ((!ntlm || applications <= 1) && apply(credentials)) {
            startRequest();
            return;
        }
        failWithError(applyFailure(proxy));
        return;
    }

    if (!authentication->requiresUsernameAndPassword())
        return;
    std::unique_lock gathering(delegateAuthenticationLock());
    // Another thread may have held the gathering lock for some time, so the state is tested again.
    if (error() || cancelled_)
        return;
    // Looking here first is what makes the wait worthwhile: a request that held the lock before
    // may have stored working credentials meanwhile.
    if (useSessionPersistence_) {
        const std::optional<NXHTTPSessionCredentials> entry = sessionEntry();
        if (entry && apply(entry->credentials)) {
            gathering.unlock();
            startRequest();
            return;
        }
    }
    const NXHTTPCredentials found = proxy ? findProxyCredentials() : findCredentials();
    if (!found) {
        // True means a report has been handed on, not that credentials exist. The return releases
        // the gathering lock and leaves the request stopped until it is retried or cancelled.
        if (willAsk())
            return;
        gathering.unlock();
        failWithError(authenticationNeededError());
        return;
    }
    if (!apply(found)) {
        gathering.unlock();
        failWithError(applyFailure(proxy));
        return;
    }
    gathering.unlock();
    startRequest();
}

// ---- Applying ----

QString NXHTTPRequest::requestTarget(const QUrl& url)
{
    QString target = url.path(QUrl::FullyEncoded);
    if (target.isEmpty())
        target = QStringLiteral("/");
    if (url.hasQuery())
        target += u'?' + url.query(QUrl::FullyEncoded);
    return target;
}

// Computes the header for the current challenge, writes it into the message and records the
// credentials. It does not start the request; callers do that when it returns true. False leaves
// the message's headers unchanged.
bool NXHTTPRequest::applyCredentials(const NXHTTPCredentials& credentials)
{
    // Counted before any check, so refused attempts count too. resumeAfterChallenge() reads the
    // count before calling and bases its NTLM limit on it.
    ++authenticationRetryCount_;
    if (hasUnsafeName(credentials)) {
        failWithError(unsafeCredentialsError());
        return false;
    }
    const std::shared_ptr<NXHTTPAuthentication> authentication = requestAuthentication();
    const Message message = requestMessage();
    // An empty method means the message has not been built yet; retryUsingSuppliedCredentials()
    // uses the same test to choose main() instead.
    if (!credentials || !authentication || message.method.isEmpty())
        return false;
    const std::optional<QString> value
        = authentication->applyCredentials(credentials, message.method, requestTarget(message.url));
    // The scheme could make no answer from these credentials, so they are taken out of the session
    // store to keep other requests from picking them up.
    if (!value) {
        removeAuthenticationCredentialsFromSessionStore(credentials);
        return false;
    }
    {
        std::lock_guard guard(propertyLock_);
        message_.headers.set(authentication->headerName(), *value);
    }
    if (useKeychainPersistence_)
        saveCredentialsToKeychain(credentials);
    // Stored as soon as they are applied, before the server has replied; if it refuses them,
    // resumeAfterChallenge() removes the entry again. The entry shares this request's challenge
    // object, which lets later requests compute a header without being challenged first.
    if (useSessionPersistence_) {
        NXHTTPSessionCredentials entry;
        entry.credentials = credentials;
        entry.url = url_;
        entry.authenticationScheme = authentication->scheme();
        entry.authenticationRealm = authenticationRealm();
        entry.authentication = authentication;
        storeAuthenticationCredentialsInSessionStore(entry);
    }
    // From here on the next challenge finds applied credentials and continues with them instead of
    // gathering again.
    setRequestCredentials(credentials);
    return true;
}

// Follows applyCredentials(), but the method and address given to the scheme must be those the
// proxy itself sees, since some schemes hash them.
bool NXHTTPRequest::applyProxyCredentials(const NXHTTPCredentials& credentials)
{
    ++proxyAuthenticationRetryCount_;
    if (hasUnsafeName(credentials)) {
        failWithError(unsafeCredentialsError());
        return false;
    }
    const std::shared_ptr<NXHTTPAuthentication> authentication = proxyAuthentication();
    const Message message = requestMessage();
    if (!credentials || !authentication || message.method.isEmpty())
        return false;
    // A tunnel is asked for with CONNECT; a plain proxy sees the absolute URL.
    const bool tunnel = url_.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && proxyType() != NXProxySettings::SOCKSType;
    const QString method = tunnel ? QStringLiteral("CONNECT") : message.method;
    const QString uri = tunnel
        ? NXProxySettings::authority(message.url)
        : message.url.toString(QUrl::FullyEncoded | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    const std::optional<QString> value = authentication->applyCredentials(credentials, method, uri);
    if (!value) {
        removeProxyAuthenticationCredentialsFromSessionStore(credentials);
        return false;
    }
    {
        std::lock_guard guard(propertyLock_);
        message_.headers.set(authentication->headerName(), *value);
    }
    if (useKeychainPersistence_)
        saveProxyCredentialsToKeychain(credentials);
    // Host and port are the fields findSessionProxyAuthenticationCredentials() compares, so both
    // must be filled in for the entry to be found.
    if (useSessionPersistence_) {
        NXHTTPSessionCredentials entry;
        entry.credentials = credentials;
        entry.host = proxyHost();
        entry.port = proxyPort_;
        entry.authenticationScheme = authentication->scheme();
        entry.authentication = authentication;
        storeProxyAuthenticationCredentialsInSessionStore(entry);
    }
    setProxyCredentials(credentials);
    return true;
}

// Adds headers from the session stores before any challenge has come, which saves a round trip. A
// header already in the message is kept, and without session persistence nothing is done.
void NXHTTPRequest::applySessionCredentialsToMessage()
{
    if (!useSessionPersistence_)
        return;
    const Message message = requestMessage();
    const auto put = [&](const NXHTTPSessionCredentials& entry, bool proxy) {
        const QString name = QLatin1String(proxy ? "Proxy-Authorization" : "Authorization");
        std::optional<QString> value;
        if (entry.authentication) {
            value = entry.authentication->applyCredentials(
                entry.credentials, message.method,
                proxy ? message.url.toString(QUrl::FullyEncoded | QUrl::RemoveUserInfo)
                      : requestTarget(message.url));
            // Removing the stored entry does not disturb the one in use, because the search
            // returned a copy. The message then goes without this header.
            if (!value) {
                if (proxy)
                    removeProxyAuthenticationCredentialsFromSessionStore(entry.credentials);
                else
                    removeAuthenticationCredentialsFromSessionStore(entry.credentials);
                return;
            }
            if (!proxy)
                setAuthenticationScheme(entry.authentication->scheme());
        } else {
            // An entry stored without a challenge object has no scheme to ask, so it is sent as
            // Basic.
            value = QStringLiteral("Basic ")
                + NXHTTPAuthentication::basicToken(userOf(entry.credentials),
                                                   passwordOf(entry.credentials));
        }
        std::lock_guard guard(propertyLock_);
        message_.headers.set(name, *value);
    };
    if (!message.headers.contains(QStringLiteral("Authorization"))) {
        if (const std::optional<NXHTTPSessionCredentials> entry
            = findSessionAuthenticationCredentials())
            put(*entry, false);
    }
    // Without a proxy host there is no one to read the header, so the proxy store is not searched.
    if (!proxyHost().isEmpty()
        && !message.headers.contains(QStringLiteral("Proxy-Authorization"))) {
        if (const std::optional<NXHTTPSessionCredentials> entry
            = findSessionProxyAuthenticationCredentials())
            put(*entry, true);
    }
}

// Sends Basic credentials without waiting for a challenge. Once the header is in the message,
// applySessionCredentialsToMessage() leaves it in place.
void NXHTTPRequest::addBasicAuthenticationHeaderWithUsername(const QString& username,
                                                             const QString& password)
{
    addRequestHeader(QStringLiteral("Authorization"),
                     QStringLiteral("Basic ")
                         + NXHTTPAuthentication::basicToken(username, password));
    setAuthenticationScheme(NXHTTPAuthentication::BasicScheme);
}

// Standard alphabet with padding and no line breaks, so the result fits in a header: "abc" gives
// "YWJj", and empty data gives an empty string.
QString NXHTTPRequest::base64forData(const QByteArray& data)
{
    return QString::fromLatin1(data.toBase64());
}

// ---- Finding ----

NXHTTPCredentials NXHTTPRequest::findCredentials()
{
    // Sources are tried in turn: the request's URL, the main request or this one, then the
    // credential storage if persistence is on. Each replaces user and password together, so a name
    // from one source is not paired with a password from another.
    const std::shared_ptr<NXHTTPAuthentication> authentication = requestAuthentication();
    QString user = url_.userName();
    QString password = url_.password();
    if (!completePair(user, password)) {
        // A main request's login takes the place of this request's own. Holding the pointer in a
        // local keeps the referenced request alive while it is read.
        const std::shared_ptr<NXHTTPRequest> main = mainRequest();
        const NXHTTPRequest& source = main ? *main : *this;
        user = source.username();
        password = source.password();
    }
    if (!completePair(user, password) && useKeychainPersistence_) {
        const NXHTTPCredentials saved = savedCredentialsForHost(
            url_.host(), url_.port(0), url_.scheme(), authenticationRealm());
        user = userOf(saved);
        password = passwordOf(saved);
    }
    if (!completePair(user, password))
        return nullptr;
    if (authentication && authentication->requiresAccountDomain()) {
        QString accountDomain = domain();
        // A domain set on the request wins and the user name is then passed on unsplit. Otherwise
        // "CORP\bob" is taken apart into "CORP" and "bob".
        if (accountDomain.isEmpty())
            std::tie(accountDomain, user) = splitAccountDomain(user);
        return NXHTTPAuthentication::credentials(user, password, accountDomain);
    }
    return NXHTTPAuthentication::credentials(user, password);
}

// Tries the proxy login of the main request or this one, then the ordinary login if the scheme
// needs an account domain, then the credential storage. As in findCredentials(), a source supplies
// both halves or is passed over.
NXHTTPCredentials NXHTTPRequest::findProxyCredentials()
{
    const std::shared_ptr<NXHTTPAuthentication> authentication = proxyAuthentication();
    const bool needsDomain = authentication && authentication->requiresAccountDomain();
    const std::shared_ptr<NXHTTPRequest> main = mainRequest();
    const NXHTTPRequest& source = main ? *main : *this;
    QString user = source.proxyUsername();
    QString password = source.proxyPassword();
    if (!completePair(user, password) && needsDomain) {
        user = username();
        password = this->password();
    }
    if (!completePair(user, password)) {
        const NXHTTPCredentials saved = savedCredentialsForProxy(
            proxyHost(), proxyPort_, url_.scheme(), proxyAuthenticationRealm());
        user = userOf(saved);
        password = passwordOf(saved);
    }
    if (!completePair(user, password))
        return nullptr;
    if (!needsDomain)
        return NXHTTPAuthentication::credentials(user, password);
    QString accountDomain = proxyDomain();
    if (accountDomain.isEmpty()) {
        const auto [split, name] = splitAccountDomain(user);
        if (!split.isEmpty()) {
            accountDomain = split;
            user = name;
        }
    }
    if (accountDomain.isEmpty())
        accountDomain = domain();
    // Turns a null domain into an empty, non-null one, the form splitAccountDomain() also gives
    // for a name without a domain.
    if (accountDomain.isNull())
        accountDomain = QString("");
    return NXHTTPAuthentication::credentials(user, password, accountDomain);
}

std::optional<NXHTTPSessionCredentials> NXHTTPRequest::findSessionAuthenticationCredentials()
{
    std::lock_guard guard(sessionCredentialsLock());
    const QUrl requestURL = url_;
    const QString realm = authenticationRealm();
    const QString user = username();
    const QString password = this->password();
    std::optional<NXHTTPSessionCredentials> close;
    for (const NXHTTPSessionCredentials& entry : serverStore()) {
        const bool exact = entry.url == requestURL;
        if (!exact) {
            if (close)
                continue;
            if (entry.url.host() != requestURL.host() || entry.url.port() != requestURL.port()
                || entry.url.scheme() != requestURL.scheme())
                continue;
        }
        // Without a known realm, as before a first challenge, entries of any realm qualify.
        if (!realm.isNull() && entry.authenticationRealm != realm)
            continue;
        // Entries are held to the request's own login only if both halves are set; a user name
        // alone does not narrow the search.
        if (!user.isNull() && !password.isNull()
            && (userOf(entry.credentials) != user || passwordOf(entry.credentials) != password))
            continue;
        if (exact)
            return entry;
        close = entry;
    }
    return close;
}

std::optional<NXHTTPSessionCredentials> NXHTTPRequest::findSessionProxyAuthenticationCredentials()
{
    std::lock_guard guard(sessionCredentialsLock());
    const QString host = proxyHost();
    for (const NXHTTPSessionCredentials& entry : proxyStore()) {
        if (entry.host == host && entry.port == proxyPort_)
            return entry;
    }
    return std::nullopt;
}

// ---- Asking ----

bool NXHTTPRequest::willAskDelegateForCredentials()
{
    return willAskDelegate(false);
}

bool NXHTTPRequest::willAskDelegateForProxyCredentials()
{
    return willAskDelegate(true);
}

void NXHTTPRequest::askDelegateForCredentials()
{
    askDelegate(false);
}

void NXHTTPRequest::askDelegateForProxyCredentials()
{
    askDelegate(true);
}

// Decides whether anyone can be asked and, if so, passes the question to performReport().
// Synchronous requests answer false at once. The queue stands in only when there is no delegate; a
// delegate that does not respond is not replaced by it, though a block may still answer.
bool NXHTTPRequest::willAskDelegate(bool proxy)
{
    if (isSynchronous_)
        return false;
    std::shared_ptr<NXHTTPRequestDelegate> target = delegate();
    if (!target)
        target = queue();
    const bool responds = target
        && (proxy ? target->respondsToProxyAuthenticationNeeded()
                  : target->respondsToAuthenticationNeeded());
    if (!responds
        && !blockOf(proxy ? &Blocks::proxyAuthenticationNeeded : &Blocks::authenticationNeeded))
        return false;
    performReport([proxy](NXHTTPRequest& request) { request.askDelegate(proxy); });
    return true;
}

// Looks up the delegate, queue and block afresh in the same order as willAskDelegate(), so keep
// the two in step. A responding delegate or queue comes before the block, and just one of them is
// called.
void NXHTTPRequest::askDelegate(bool proxy)
{
    std::shared_ptr<NXHTTPRequestDelegate> target = delegate();
    if (!target)
        target = queue();
    if (target && proxy && target->respondsToProxyAuthenticationNeeded()) {
        target->proxyAuthenticationNeededForRequest(*this);
        return;
    }
    if (target && !proxy && target->respondsToAuthenticationNeeded()) {
        target->authenticationNeededForRequest(*this);
        return;
    }
    if (const Block block
        = blockOf(proxy ? &Blocks::proxyAuthenticationNeeded : &Blocks::authenticationNeeded))
        block();
}

// Re-entry point once credentials have been set on the request. The work moves to the request's
// own thread, and the captured pointer keeps the request alive until it runs there.
void NXHTTPRequest::retryUsingSuppliedCredentials()
{
    std::shared_ptr<NXHTTPRequest> self = sharedSelf();
    threadForRequest(this).perform([self] {
        if (self->requestMessage().method.isEmpty())
            self->main();
        else
            self->attemptToApplyCredentialsAndResume();
    });
}

// Ends a request waiting for credentials with the same error as when none are found. It runs on
// the request's thread and takes cancelledLock_, so it cannot cut into a resume attempt in
// progress.
void NXHTTPRequest::cancelAuthentication()
{
    std::shared_ptr<NXHTTPRequest> self = sharedSelf();
    threadForRequest(this).perform([self] {
        std::lock_guard guard(self->cancelledLock_);
        self->failWithError(authenticationNeededError());
    });
}

// ---- Session stores ----

QList<NXHTTPSessionCredentials> NXHTTPRequest::sessionCredentialsStore()
{
    // The list is returned by value, copied while the lock is held; changing the copy does not
    // change the store.
    std::lock_guard guard(sessionCredentialsLock());
    return serverStore();
}

QList<NXHTTPSessionCredentials> NXHTTPRequest::sessionProxyCredentialsStore()
{
    std::lock_guard guard(sessionCredentialsLock());
    return proxyStore();
}

void NXHTTPRequest::storeAuthenticationCredentialsInSessionStore(
    const NXHTTPSessionCredentials& entry)
{
    storeEntry(serverStore(), entry);
}

void NXHTTPRequest::storeProxyAuthenticationCredentialsInSessionStore(
    const NXHTTPSessionCredentials& entry)
{
    storeEntry(proxyStore(), entry);
}

void NXHTTPRequest::removeAuthenticationCredentialsFromSessionStore(
    const NXHTTPCredentials& credentials)
{
    removeEntry(serverStore(), credentials);
}

void NXHTTPRequest::removeProxyAuthenticationCredentialsFromSessionStore(
    const NXHTTPCredentials& credentials)
{
    removeEntry(proxyStore(), credentials);
}

void NXHTTPRequest::clearSession()
{
    {
        // The inner scope releases the lock before the cookie and cache calls, so neither runs
        // while other threads wait for the stores.
        std::lock_guard guard(sessionCredentialsLock());
        serverStore().clear();
    }
    setSessionCookies({});
    if (const std::shared_ptr<NXCacheDelegate> cache = defaultCache())
        cache->clearCachedResponsesForStoragePolicy(NXCacheDelegate::CacheForSessionDuration);
}

// Empties both stores under one lock, so no other thread sees one cleared and the other still
// full. Cookies and cached responses are not touched.
void NXHTTPRequest::resetSessionStoresForTesting()
{
    std::lock_guard guard(sessionCredentialsLock());
    serverStore().clear();
    proxyStore().clear();
}

// ---- Credential storage ----

void NXHTTPRequest::saveCredentialsToKeychain(const NXHTTPCredentials& credentials)
{
    // Only user and password are kept. An account domain is not saved, so after loading,
    // findCredentials() takes it from domain() or from the user name.
    const NXHTTPCredentials kept
        = NXHTTPAuthentication::credentials(userOf(credentials), passwordOf(credentials));
    saveCredentials(kept, url_.host(), url_.port(0), url_.scheme(), authenticationRealm());
}

void NXHTTPRequest::saveProxyCredentialsToKeychain(const NXHTTPCredentials& credentials)
{
    const NXHTTPCredentials kept
        = NXHTTPAuthentication::credentials(userOf(credentials), passwordOf(credentials));
    // Host, port and realm must be the values findProxyCredentials() looks up with, or the saved
    // login is not found again.
    saveCredentialsForProxy(kept, proxyHost(), proxyPort_, proxyAuthenticationRealm());
}

void NXHTTPRequest::saveCredentials(const NXHTTPCredentials& credentials, const QString& host,
                                    int32_t port, const QString& protocol, const QString& realm)
{
    NXCredentialStorage::shared()->save(serverSpace(host, port, protocol, realm), credentials);
}

void NXHTTPRequest::saveCredentialsForProxy(const NXHTTPCredentials& credentials,
                                            const QString& host, int32_t port, const QString& realm)
{
    NXCredentialStorage::shared()->save(proxySpace(host, port, realm), credentials);
}

NXHTTPCredentials NXHTTPRequest::savedCredentialsForHost(const QString& host, int32_t port,
                                                         const QString& protocol,
                                                         const QString& realm)
{
    return NXCredentialStorage::shared()->load(serverSpace(host, port, protocol, realm));
}

// The protocol is accepted but has no effect, because proxySpace() files proxy logins without one.
NXHTTPCredentials NXHTTPRequest::savedCredentialsForProxy(const QString& host, int32_t port,
                                                          const QString& /*protocol*/,
                                                          const QString& realm)
{
    return NXCredentialStorage::shared()->load(proxySpace(host, port, realm));
}

// To remove what a request saved for a URL without a port, pass 0 as the port, along with the same
// scheme and realm.
void NXHTTPRequest::removeCredentialsForHost(const QString& host, int32_t port,
                                             const QString& protocol, const QString& realm)
{
    NXCredentialStorage::shared()->remove(serverSpace(host, port, protocol, realm));
}

void NXHTTPRequest::removeCredentialsForProxy(const QString& host, int32_t port,
                                              const QString& realm)
{
    NXCredentialStorage::shared()->remove(proxySpace(host, port, realm));
}
