// The frame of cloud calls: request order, the digest signature that the fake service checks on
// its own, the reply check and the translation of the service's error codes.
#include "syncclient/BVCloudEnvelope.h"

#include "FakeCloud.h"

#include "rest/EXRESTResponse.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

// The secret and the key are the tests' own copies, so the digests below are worked out apart from
// the envelope's code. The secret only starts the signed text; the expected queries do not contain
// it.
const QString kSecret = QStringLiteral("7fbe3940e73d80a3e53370f9600bd5a795276c96");
const QString kKey = QStringLiteral("3f9a1c7e5b2d8046e1c9a7b3f5d2e8c4a6b0d9f1");

QString digest(const QString& text, QCryptographicHash::Algorithm algorithm)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), algorithm).toHex());
}

// The error code of a reply after the check, starting from `initial`.
int64_t codeAfterCheck(const char* reply, bool* ok, int64_t initial = 0)
{
    // The starting value makes an untouched code visible: 7 in and 7 out means that the check took
    // no code from the reply.
    int64_t code = initial;
    const auto root = EXRESTResponse(QByteArray(reply)).parseData();
    *ok = BVCloudEnvelope::responseIsValidAndOk(root.get(), &code);
    return code;
}

} // namespace

TEST(CloudEnvelope, RequestsCarryTheirArgumentsInOrderAndSignTheSortedOnes)
{
    EXPECT_EQ(BVCloudEnvelope::apiKey(), kKey);

    EXRESTRequest request
        = BVCloudEnvelope::createRequest(QStringLiteral("bv.categories.list_ids"), QString());
    request.addArgumentStringValue(QStringLiteral("mode"), QStringLiteral("all"));
    // The signed text is the secret, then each name and its value run together, sorted by name. So
    // api_key comes before method here, although the query sends method first.
    const QString expected
        = digest(kSecret + "api_key" + kKey + "method" + "bv.categories.list_ids" + "mode" + "all",
                 QCryptographicHash::Sha1);
    // Computing the signature leaves the query as it was: below it has a single api_sig. Signing
    // adds that last, so the arguments have to be in place before it.
    EXPECT_EQ(BVCloudEnvelope::signature(request, BVCloudEnvelope::Digest::SHA1), expected);
    BVCloudEnvelope::sign(request, BVCloudEnvelope::Digest::SHA1);
    EXPECT_EQ(request.methodPath(), QString(""));
    EXPECT_EQ(request.queryArguments(),
              "method=bv.categories.list_ids&api_key=" + kKey + "&mode=all&api_sig=" + expected);

    // With a token the envelope carries it third; values are signed decoded.
    EXRESTRequest named
        = BVCloudEnvelope::createRequest(QStringLiteral("bv.devices.show"), QStringLiteral("tok"));
    // In the query the ampersand becomes %26; left as it is, it would end the argument and start
    // another.
    named.addArgumentStringValue(QStringLiteral("name"), QStringLiteral("Anna's Mac & more"));
    BVCloudEnvelope::sign(named, BVCloudEnvelope::Digest::SHA1);
    EXPECT_EQ(named.queryArguments(),
              "method=bv.devices.show&api_key=" + kKey
                  + "&auth_token=tok&name=Anna%27s%20Mac%20%26%20more&api_sig="
                  + digest(kSecret + "api_key" + kKey + "auth_token" + "tok" + "method"
                               + "bv.devices.show" + "name" + "Anna's Mac & more",
                           QCryptographicHash::Sha1));

    // A token check while a token is held: "auth_token" twice, the argument's value signed.
    EXRESTRequest check = BVCloudEnvelope::createRequest(QStringLiteral("bv.users.check_token"),
                                                         QStringLiteral("old"));
    // The signed text has the name once, with the later value; the old token does not enter it.
    check.addArgumentStringValue(QStringLiteral("auth_token"), QStringLiteral("new"));
    EXPECT_EQ(BVCloudEnvelope::signature(check, BVCloudEnvelope::Digest::SHA1),
              digest(kSecret + "api_key" + kKey + "auth_token" + "new" + "method"
                         + "bv.users.check_token",
                     QCryptographicHash::Sha1));

    // The legacy calls sign the same text with MD5; a bare name adds only itself.
    EXRESTRequest legacy
        = BVCloudEnvelope::createRequest(QStringLiteral("tl.test.echo"), QString());
    // The capital letter tests the sort: by character code Z (90) would come before a (97) and put
    // Zeta first, but the expected text has it last, so case is ignored.
    legacy.addArgumentStringValue(QStringLiteral("Zeta"), QString());
    EXPECT_EQ(BVCloudEnvelope::signature(legacy, BVCloudEnvelope::Digest::MD5),
              digest(kSecret + "api_key" + kKey + "method" + "tl.test.echo" + "Zeta",
                     QCryptographicHash::Md5));
}

TEST(CloudEnvelope, TheFakeServiceChecksKeyAndSignatureOnItsOwn)
{
    FakeCloud cloud;
    const QString token = cloud.addUser(QStringLiteral("anna"), QStringLiteral("pw"),
                                        QStringLiteral("anna@example.org"));
    // Gives 0 for an accepted request, else the error code from the reply. The key is swapped only
    // after signing, so a tampered query still has the signature made with the real key.
    const auto answer = [&](const char* method, BVCloudEnvelope::Digest digest,
                            const QString& tamper = QString()) {
        EXRESTRequest request = BVCloudEnvelope::createRequest(QString::fromLatin1(method), token);
        BVCloudEnvelope::sign(request, digest);
        QString query = request.queryArguments();
        if (!tamper.isNull())
            query.replace(kKey, tamper);
        const auto root = EXRESTResponse(cloud.handle(query.toUtf8()).body).parseData();
        int64_t code = 0;
        return BVCloudEnvelope::responseIsValidAndOk(root.get(), &code) ? 0 : code;
    };
    using Digest = BVCloudEnvelope::Digest;
    EXPECT_EQ(answer("bv.devices.list", Digest::SHA1), 0);
    // The digest goes with the method: the bv call tried here needs SHA1 and the tl call MD5, and
    // the other digest is refused even with a valid key and token.
    EXPECT_EQ(answer("bv.devices.list", Digest::MD5), FakeCloud::kInvalidSignature);
    EXPECT_EQ(answer("tl.auth.checkToken", Digest::MD5), 0);
    EXPECT_EQ(answer("tl.auth.checkToken", Digest::SHA1), FakeCloud::kInvalidSignature);
    // Each 3 in the key becomes 4, so 3f9a turns into 4f9a. The signature covers the key too, yet
    // the key error is the one expected.
    EXPECT_EQ(answer("bv.devices.list", Digest::SHA1, QString(kKey).replace(u'3', u'4')),
              FakeCloud::kInvalidApiKey);

    // A request altered after signing is refused.
    EXRESTRequest request
        = BVCloudEnvelope::createRequest(QStringLiteral("bv.devices.show"), token);
    request.addArgumentStringValue(QStringLiteral("name"), QStringLiteral("a"));
    BVCloudEnvelope::sign(request, Digest::SHA1);
    // Only the value changes, from a to b; key and token stay as they were, so the signature alone
    // can give the change away.
    const QString altered = QString(request.queryArguments())
                                .replace(QStringLiteral("name=a"), QStringLiteral("name=b"));
    const auto root = EXRESTResponse(cloud.handle(altered.toUtf8()).body).parseData();
    int64_t code = 0;
    EXPECT_FALSE(BVCloudEnvelope::responseIsValidAndOk(root.get(), &code));
    EXPECT_EQ(code, FakeCloud::kInvalidSignature);
}

TEST(CloudEnvelope, RepliesAreOkOnlyUnderRspWithStatOk)
{
    struct Case {
        const char* reply;
        bool ok;
        int64_t code; // from the initial 7
    };
    // An accepted reply leaves the code alone. On failure 43 wins over the later 45, and the code
    // of an element other than err is passed over. The stat value is compared with case, and under
    // a root other than rsp even an err with code 30 is not read. Plain text and an empty reply
    // fail with the code untouched.
    const Case cases[] = {
        {"<rsp stat=\"ok\"><ids/></rsp>", true, 7},
        {"<rsp stat=\"fail\"><err code=\"30\" msg=\"taken\"/></rsp>", false, 30},
        {"<rsp stat=\"fail\"><other code=\"1\"/><err code=\"43\"/><err code=\"45\"/></rsp>", false,
         43},
        {"<rsp stat=\"fail\"/>", false, 7},
        {"<rsp stat=\"fail\"><err msg=\"no code\"/></rsp>", false, 7},
        {"<rsp stat=\"OK\"/>", false, 7},
        {"<rsp/>", false, 7},
        {"<answer stat=\"ok\"/>", false, 7},
        {"<answer stat=\"fail\"><err code=\"30\"/></answer>", false, 7},
        {"Service Unavailable", false, 7},
        {"", false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        bool ok = false;
        EXPECT_EQ(codeAfterCheck(c.reply, &ok, 7), c.code);
        EXPECT_EQ(ok, c.ok);
    }
    // The code argument may be left out when only the verdict matters.
    EXPECT_TRUE(BVCloudEnvelope::responseIsValidAndOk(
        EXRESTResponse(QByteArray("<rsp stat=\"ok\"/>")).parseData().get()));
}

TEST(CloudEnvelope, ServiceCodesBecomeTheApplicationsErrors)
{
    // Codes 28 to 31 map to 1 to 4, and the neighbours 27 and 32 check the edges of that range. 43
    // has a meaning for synchronization, but here it is unknown and gives -1.
    const std::pair<int64_t, int64_t> createUser[]
        = {{28, 1}, {29, 2}, {30, 3}, {31, 4}, {27, -1}, {32, -1}, {43, -1}, {0, -1}};
    for (const auto& [service, application] : createUser)
        EXPECT_EQ(BVCloudEnvelope::createUserError(service).code(), application) << service;
    // 43 and 45 map to 5 and 6, but 44 between them is unknown, so this is not a range. Apart from
    // -1, no application number occurs in both tables.
    const std::pair<int64_t, int64_t> synchronization[]
        = {{43, 5}, {45, 6}, {44, -1}, {28, -1}, {0, -1}};
    for (const auto& [service, application] : synchronization)
        EXPECT_EQ(BVCloudEnvelope::synchronizationError(service).code(), application) << service;
    EXPECT_EQ(BVCloudEnvelope::createUserError(30).localizedDescription(),
              QStringLiteral("User Name Taken"));
}

TEST(CloudEnvelope, StatesAndModesHaveTheirWords)
{
    const QStringList states
        = {QStringLiteral("started"), QStringLiteral("finished"), QStringLiteral("canceled")};
    for (int state = 0; state < 3; ++state)
        EXPECT_EQ(BVCloudEnvelope::stringFromSynchronizationState(state), states[state]);
    // 3 and -1 lie just outside the known states. A null check is stricter than an empty one: an
    // empty string that is not null would fail here.
    EXPECT_TRUE(BVCloudEnvelope::stringFromSynchronizationState(3).isNull());
    EXPECT_TRUE(BVCloudEnvelope::stringFromSynchronizationState(-1).isNull());
    const QStringList modes
        = {QStringLiteral("all"), QStringLiteral("inserted"), QStringLiteral("updated"),
           QStringLiteral("deleted"), QStringLiteral("from_project")};
    // The place in the list is the number passed in, so 0 gives all and 4 gives from_project.
    for (int mode = 0; mode < 5; ++mode)
        EXPECT_EQ(BVCloudEnvelope::stringFromMode(mode), modes[mode]);
    EXPECT_TRUE(BVCloudEnvelope::stringFromMode(5).isNull());
    EXPECT_TRUE(BVCloudEnvelope::stringFromMode(-1).isNull());
}
