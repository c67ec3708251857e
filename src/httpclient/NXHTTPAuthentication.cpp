// Reading challenges (RFC 7235 syntax, tolerant of what servers send) and answering Basic and
// Digest ones.
#include "httpclient/NXHTTPAuthentication.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

constexpr qsizetype kMaximumChallenges = 64;
constexpr qsizetype kMaximumParameters = 64;

// Guards the test nonce, which all objects share, so that lock_ cannot guard it.
// applyCredentials() takes this lock while holding lock_; code that holds this one must not take
// lock_.
std::mutex& testNonceLock()
{
    static std::mutex lock;
    return lock;
}
QString& testNonce()
{
    static QString nonce;
    return nonce;
}

bool isTokenChar(QChar c)
{
    if (c.unicode() > 0x7e || c.unicode() <= 0x20)
        return false;
    static const QString separators = QStringLiteral("()<>@,;:\\\"/[]?={}");
    return !separators.contains(c);
}

bool isToken68Char(QChar c)
{
    // isLetterOrNumber() accepts letters of every script, hence the ASCII bound. "=" is left out
    // because it stands only as padding at the end, which token68Ahead() reads separately.
    return c.isLetterOrNumber() && c.unicode() < 0x80 ? true : QStringLiteral("-._~+/").contains(c);
}

// A cursor over one field value.
struct Scanner {
    // A reference, so the string must outlive the scanner. A second scanner at the same position
    // serves as a probe that reads ahead without moving this one.
    const QString& text;
    qsizetype at = 0;

    bool atEnd() const { return at >= text.size(); }
    QChar peek(qsizetype ahead = 0) const
    {
        return at + ahead < text.size() ? text[at + ahead] : QChar();
    }
    void skipSpaces()
    {
        while (!atEnd() && (text[at] == u' ' || text[at] == u'\t'))
            ++at;
    }
    QString token()
    {
        const qsizetype start = at;
        while (!atEnd() && isTokenChar(text[at]))
            ++at;
        return text.mid(start, at - start);
    }
    // After the opening quote; an unterminated string runs to the end.
    QString quoted()
    {
        QString value;
        ++at;
        while (!atEnd() && text[at] != u'"') {
            // A backslash is dropped and the character after it taken as it is, so an escaped
            // quote does not end the string. A backslash that is the last character of the text is
            // kept.
            if (text[at] == u'\\' && at + 1 < text.size())
                ++at;
            value += text[at++];
        }
        if (!atEnd())
            ++at;
        return value;
    }
    // Whether a parameter (token "=" ...) starts here, as opposed to a new challenge.
    bool parameterAhead() const
    {
        Scanner probe {text, at};
        if (probe.token().isEmpty())
            return false;
        probe.skipSpaces();
        return probe.peek() == u'=';
    }
    // Whether the token68 form starts here: token68 characters, "=" padding, then the end of
    // the challenge.
    bool token68Ahead() const
    {
        // A parameter can begin the same way: for realm="x" the probe passes "realm" and "=", then
        // meets a quote instead of a comma or the end, so the answer is false. "QUJD==" before a
        // comma gives true.
        Scanner probe {text, at};
        const qsizetype start = probe.at;
        while (!probe.atEnd() && isToken68Char(probe.peek()))
            ++probe.at;
        if (probe.at == start)
            return false;
        while (probe.peek() == u'=')
            ++probe.at;
        probe.skipSpaces();
        return probe.atEnd() || probe.peek() == u',';
    }
};

QString quote(const QString& text)
{
    QString quoted = text;
    // Backslashes go first; the other way round, those added before quotes would be doubled
    // themselves.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'"', QStringLiteral("\\\""));
    return u'"' + quoted + u'"';
}

bool offersAuthQop(const QString& qop)
{
    // The whole option must match: "auth-int, auth" is accepted, "auth-int" alone is not.
    for (const QString& option : qop.split(u',')) {
        if (option.trimmed().compare(QLatin1String("auth"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::optional<QCryptographicHash::Algorithm> hashOf(const QString& algorithm, bool* session)
{
    // "MD5-sess" gives Md5 with *session true; "SHA-512" gives nullopt. *session is written in
    // both cases.
    QString name = algorithm.toLower();
    *session = name.endsWith(QLatin1String("-sess"));
    if (*session)
        name.chop(5);
    if (name == QLatin1String("md5"))
        return QCryptographicHash::Md5;
    if (name == QLatin1String("sha-256"))
        return QCryptographicHash::Sha256;
    return std::nullopt;
}

} // namespace

// A comma separates parameters as well as challenges, so what follows it decides: a token with "="
// after it is another parameter, anything else ends the challenge. In `Digest realm="a",
// nonce="b", Basic realm="c"` the word Basic is followed by "r", so it becomes the scheme of a
// second challenge. Each pass of the outer loop moves the cursor by at least one character, which
// is what makes it end on malformed input.
QList<NXHTTPAuthentication::Challenge> NXHTTPAuthentication::parseChallenges(const QString& value)
{
    QList<Challenge> challenges;
    Scanner s {value};
    while (!s.atEnd() && challenges.size() < kMaximumChallenges) {
        while (!s.atEnd() && (s.peek() == u',' || s.peek() == u' ' || s.peek() == u'\t'))
            ++s.at;
        if (s.atEnd())
            break;
        Challenge challenge;
        challenge.scheme = s.token();
        if (challenge.scheme.isEmpty()) {
            ++s.at; // not a challenge: skip the character
            continue;
        }
        s.skipSpaces();
        if (!s.atEnd() && s.peek() != u',') {
            if (s.token68Ahead()) {
                const qsizetype start = s.at;
                while (!s.atEnd() && s.peek() != u',' && s.peek() != u' ')
                    ++s.at;
                challenge.token68 = value.mid(start, s.at - start);
            } else {
                // Parameters until one that is not followed by "=" (the next challenge).
                while (!s.atEnd()) {
                    Scanner probe {value, s.at};
                    const QString name = probe.token();
                    probe.skipSpaces();
                    if (name.isEmpty() || probe.peek() != u'=')
                        break;
                    probe.at += 1;
                    probe.skipSpaces();
                    QString parameterValue;
                    if (probe.peek() == u'"')
                        parameterValue = probe.quoted();
                    else
                        parameterValue = probe.token();
                    s.at = probe.at;
                    // The first value of a repeated name is kept. Parameters over the limit are
                    // still read, so that the cursor reaches the next challenge, but are not
                    // stored.
                    if (challenge.parameters.size() < kMaximumParameters
                        && !challenge.parameters.contains(name.toLower()))
                        challenge.parameters.insert(name.toLower(), parameterValue);
                    s.skipSpaces();
                    if (s.peek() != u',') {
                        // Garbage after a value: skip to the next comma.
                        while (!s.atEnd() && s.peek() != u',')
                            ++s.at;
                    }
                    while (!s.atEnd()
                           && (s.peek() == u',' || s.peek() == u' ' || s.peek() == u'\t'))
                        ++s.at;
                    if (!s.parameterAhead())
                        break;
                }
            }
        }
        challenges.append(challenge);
    }
    return challenges;
}

// Gives 4 for Digest with SHA-256, 3 for Digest with MD5, 2 for Basic, 1 for NTLM and 0 for what
// cannot be answered. A "-sess" variant ranks like its plain hash. Digest needs a nonce and a
// known algorithm, MD5 if none is named; a qop may be missing, but one that is present must offer
// "auth".
int NXHTTPAuthentication::rank(const Challenge& challenge)
{
    if (challenge.scheme.compare(DigestScheme, Qt::CaseInsensitive) == 0) {
        if (!challenge.parameters.contains(QStringLiteral("nonce")))
            return 0;
        const QString qop = challenge.parameters.value(QStringLiteral("qop"));
        if (challenge.parameters.contains(QStringLiteral("qop")) && !offersAuthQop(qop))
            return 0;
        bool session = false;
        const auto hash
            = hashOf(challenge.parameters.value(QStringLiteral("algorithm"), QStringLiteral("MD5")),
                     &session);
        if (!hash)
            return 0;
        return *hash == QCryptographicHash::Sha256 ? 4 : 3;
    }
    if (challenge.scheme.compare(BasicScheme, Qt::CaseInsensitive) == 0)
        return 2;
    if (challenge.scheme.compare(NTLMScheme, Qt::CaseInsensitive) == 0)
        return 1;
    return 0;
}

std::shared_ptr<NXHTTPAuthentication>
NXHTTPAuthentication::createFromResponse(const NXHTTPHeaders& headers, bool proxy)
{
    const QString field = QLatin1String(proxy ? "Proxy-Authenticate" : "WWW-Authenticate");
    const QString value = headers.value(field);
    if (value.isNull())
        return nullptr;
    const Challenge* best = nullptr;
    int bestRank = 0;
    const QList<Challenge> challenges = parseChallenges(value);
    for (const Challenge& challenge : challenges) {
        const int r = rank(challenge);
        // Strictly greater, so the first of equally ranked challenges wins and rank 0 is never
        // chosen. `best` points into `challenges`, which must stay unchanged until take() has
        // copied from it.
        if (r > bestRank) {
            best = &challenge;
            bestRank = r;
        }
    }
    if (!best)
        return nullptr;
    std::shared_ptr<NXHTTPAuthentication> authentication(new NXHTTPAuthentication);
    authentication->proxy_ = proxy;
    authentication->take(*best);
    return authentication;
}

// Takes no lock itself: updateFromResponse() calls it with lock_ held, and createFromResponse() on
// an object no other thread can see yet. The nonce count restarts with the new values, so the next
// Digest answer carries 00000001.
bool NXHTTPAuthentication::take(const Challenge& challenge)
{
    if (rank(challenge) == 0)
        return false;
    // Stores the scheme in this class's own spelling, whatever case the server sent, because the
    // other methods compare scheme_ with ==.
    if (challenge.scheme.compare(DigestScheme, Qt::CaseInsensitive) == 0)
        scheme_ = DigestScheme;
    else if (challenge.scheme.compare(BasicScheme, Qt::CaseInsensitive) == 0)
        scheme_ = BasicScheme;
    else
        scheme_ = NTLMScheme;
    realm_ = challenge.parameters.value(QStringLiteral("realm"));
    nonce_ = challenge.parameters.value(QStringLiteral("nonce"));
    opaque_ = challenge.parameters.value(QStringLiteral("opaque"));
    algorithm_ = challenge.parameters.value(QStringLiteral("algorithm"));
    qopAuth_ = offersAuthQop(challenge.parameters.value(QStringLiteral("qop")));
    nonceCount_ = 0;
    return true;
}

QString NXHTTPAuthentication::algorithm() const
{
    std::lock_guard guard(lock_);
    return algorithm_.isEmpty() ? QStringLiteral("MD5") : algorithm_;
}

QString NXHTTPAuthentication::headerName() const
{
    return QLatin1String(proxy_ ? "Proxy-Authorization" : "Authorization");
}

void NXHTTPAuthentication::updateFromResponse(const NXHTTPHeaders& headers)
{
    const QString field = QLatin1String(proxy_ ? "Proxy-Authenticate" : "WWW-Authenticate");
    const QList<Challenge> challenges = parseChallenges(headers.value(field));
    std::lock_guard guard(lock_);
    const Challenge* same = nullptr;
    for (const Challenge& challenge : challenges) {
        // The scheme never changes here: a challenge of another scheme is passed over even if it
        // ranks higher.
        if (challenge.scheme.compare(scheme_, Qt::CaseInsensitive) == 0 && rank(challenge) > 0) {
            same = &challenge;
            break;
        }
    }
    if (!same) {
        validity_ = Validity::NoChallenge;
        return;
    }
    // presented_ is not reset when a stale nonce is replaced. After one answer, a challenge with
    // stale=true brings a fresh nonce and leaves the state Valid; the next one without it means
    // BadCredentials, and the old values stay. Before any answer, a new challenge is simply taken.
    if (presented_ > 0) {
        const bool stale = scheme_ == DigestScheme
            && same->parameters.value(QStringLiteral("stale"))
                    .compare(QLatin1String("true"), Qt::CaseInsensitive)
                == 0;
        if (!stale) {
            validity_ = Validity::BadCredentials;
            return;
        }
    }
    take(*same);
    validity_ = Validity::Valid;
}

NXHTTPAuthentication::Validity NXHTTPAuthentication::validity() const
{
    std::lock_guard guard(lock_);
    return validity_;
}

std::optional<QString> NXHTTPAuthentication::applyCredentials(const NXHTTPCredentials& credentials,
                                                              const QString& method,
                                                              const QString& uri)
{
    if (!credentials)
        return std::nullopt;
    const QString user = credentials->value(UsernameKey).toString();
    const QString password = credentials->value(PasswordKey).toString();
    // Null means the dictionary has no such entry. An empty password is not null and is sent.
    if (user.isNull() || password.isNull())
        return std::nullopt;
    // Held to the end, so that nonce and count belong together and two requests sharing this
    // object never send the same count for one nonce.
    std::lock_guard guard(lock_);
    if (scheme_ == BasicScheme) {
        ++presented_;
        return QStringLiteral("Basic ") + basicToken(user, password);
    }
    if (scheme_ != DigestScheme)
        return std::nullopt;
    // Quoting cannot make a line break safe inside a header.
    const std::initializer_list<const QString*> texts = {&user, &realm_, &nonce_, &opaque_, &uri};
    // The realm, nonce and opaque come from the server, the rest from the caller. The password is
    // not checked because only its hash goes into the header.
    for (const QString* text : texts) {
        if (text->contains(u'\r') || text->contains(u'\n') || text->contains(QChar(0)))
            return std::nullopt;
    }
    QString cnonce;
    {
        std::lock_guard nonceGuard(testNonceLock());
        cnonce = testNonce();
    }
    if (cnonce.isNull()) {
        quint32 random[4];
        QRandomGenerator::system()->fillRange(random);
        cnonce = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex());
    }
    const QString algorithm = algorithm_.isEmpty() ? QStringLiteral("MD5") : algorithm_;
    // Eight hexadecimal digits, counted up before use: the first answer to a nonce has 00000001,
    // the tenth 0000000a.
    const QString nc = QStringLiteral("%1").arg(++nonceCount_, 8, 16, QLatin1Char('0'));
    const QString qop = qopAuth_ ? QStringLiteral("auth") : QString();
    const QString response
        = digestResponse(algorithm, user, realm_, password, method, uri, nonce_, nc, cnonce, qop);
    if (response.isNull())
        return std::nullopt;
    ++presented_;
    // One arg() call fills all the places at once. Chained calls would take a "%20" in the URI for
    // another place to fill. The algorithm can stand without quotes because take() accepts only
    // names hashOf() knows.
    QString value = QStringLiteral("Digest username=%1, realm=%2, nonce=%3, uri=%4, algorithm=%5, "
                                   "response=%6")
                        .arg(quote(user), quote(realm_), quote(nonce_), quote(uri), algorithm,
                             quote(response));
    if (!opaque_.isNull())
        value += QStringLiteral(", opaque=") + quote(opaque_);
    if (qopAuth_)
        value += QStringLiteral(", qop=auth, nc=%1, cnonce=%2").arg(nc, quote(cnonce));
    return value;
}

QString NXHTTPAuthentication::digestResponse(const QString& algorithm, const QString& username,
                                             const QString& realm, const QString& password,
                                             const QString& method, const QString& uri,
                                             const QString& nonce, const QString& nc,
                                             const QString& cnonce, const QString& qop)
{
    bool session = false;
    const std::optional<QCryptographicHash::Algorithm> hash = hashOf(algorithm, &session);
    if (!hash)
        return QString();
    // Joins the parts with colons and hashes their UTF-8 bytes. The result is lower-case hex text,
    // and it is this text, not the raw digest, that goes into the next hash.
    const auto h = [&](const QStringList& parts) {
        return QString::fromLatin1(
            QCryptographicHash::hash(parts.join(u':').toUtf8(), *hash).toHex());
    };
    // The first hash binds user, realm and password; a "-sess" algorithm hashes it again with both
    // nonces. The second binds method and URI, so an answer holds for one method and target only.
    QString ha1 = h({username, realm, password});
    if (session)
        ha1 = h({ha1, nonce, cnonce});
    const QString ha2 = h({method, uri});
    if (qop.isEmpty())
        return h({ha1, nonce, ha2});
    return h({ha1, nonce, nc, cnonce, qop, ha2});
}

QString NXHTTPAuthentication::basicToken(const QString& username, const QString& password)
{
    // "a" and "b" give "a:b" and so "YTpi". The reader splits at the first colon, so a password
    // may contain colons but a user name may not.
    return QString::fromLatin1((username + u':' + password).toUtf8().toBase64());
}

NXHTTPCredentials NXHTTPAuthentication::credentials(const QString& username,
                                                    const QString& password, const QString& domain)
{
    QVariantMap map {{UsernameKey, username}, {PasswordKey, password}};
    if (!domain.isNull())
        map.insert(AccountDomainKey, domain);
    return std::make_shared<const QVariantMap>(map);
}

void NXHTTPAuthentication::setClientNonceForTesting(const QString& cnonce)
{
    // The value stays in force for every object until it is set again; applyCredentials() reads it
    // without clearing it.
    std::lock_guard guard(testNonceLock());
    testNonce() = cnonce;
}
