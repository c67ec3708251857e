/*
 * Builds and signs the requests of the cloud API and interprets the status of its replies. A
 * request starts with its method, key and optional token, the caller adds its own arguments, and
 * signing comes last because the digest covers the arguments present at that moment. For replies,
 * the status check can yield a service code, which the error functions turn into a BVError.
 */
#include "syncclient/BVCloudEnvelope.h"

#include "rest/EXRESTFormat.h"
#include "rest/EXRESTNode.h"
#include "values/EXMD5Signature.h"
#include "values/EXSHA1Signature.h"

namespace {

// Shared with the service and never sent.
const QString kSigningSecret = QStringLiteral("7fbe3940e73d80a3e53370f9600bd5a795276c96");

} // namespace

QString BVCloudEnvelope::apiKey()
{
    return QStringLiteral("3f9a1c7e5b2d8046e1c9a7b3f5d2e8c4a6b0d9f1");
}

EXRESTRequest BVCloudEnvelope::createRequest(const QString& method, const QString& token)
{
    EXRESTRequest request(QStringLiteral(""));
    request.addArgumentStringValue(QStringLiteral("method"), method);
    request.addArgumentStringValue(QStringLiteral("api_key"), apiKey());
    // A null token leaves the argument out; an empty but non-null one is still sent.
    if (!token.isNull())
        request.addArgumentStringValue(QStringLiteral("auth_token"), token);
    return request;
}

QString BVCloudEnvelope::signature(const EXRESTRequest& request, Digest digest)
{
    const EXRESTArguments arguments = request.parseArguments();
    QString text = kSigningSecret;
    // Names and values follow the secret without separators, in sorted key order: method=m and
    // api_key=k add "api_keykmethodm". A name counts even when its value is missing.
    for (const QString& name : arguments.sortedKeys()) {
        text += name;
        const std::optional<QString> value = arguments.stringValueForKey(name);
        if (value && !value->isNull())
            text += *value;
    }
    return digest == Digest::MD5 ? EXMD5Signature::hexSignatureForString(text)
                                 : EXSHA1Signature::hexSignatureForString(text);
}

void BVCloudEnvelope::sign(EXRESTRequest& request, Digest digest)
{
    request.addArgumentStringValue(QStringLiteral("api_sig"), signature(request, digest));
}

bool BVCloudEnvelope::responseIsValidAndOk(const EXRESTNode* root, int64_t* code)
{
    if (!root || root->name() != QLatin1String("rsp"))
        return false;
    if (root->attributes().value(QStringLiteral("stat")) == QLatin1String("ok"))
        return true;
    // The code is written only when an "err" node with a "code" attribute exists, so callers have
    // to initialise it themselves.
    if (code) {
        const EXRESTNode* error = EXRESTNode::validSubNode(root, QStringLiteral("err"));
        const auto attribute = error ? error->attributes().constFind(QStringLiteral("code"))
                                     : QMap<QString, QString>::const_iterator();
        if (error && attribute != error->attributes().cend())
            *code = EXRESTFormat::integerFromArgumentText(*attribute);
    }
    return false;
}

BVError BVCloudEnvelope::createUserError(int64_t serviceCode)
{
    // Both ends belong to the range: kPasswordsDoNotMatch gives 1, the code after it 2.
    if (serviceCode >= kPasswordsDoNotMatch && serviceCode <= kEmailTaken)
        return BVError(serviceCode - kPasswordsDoNotMatch + 1);
    return BVError::unknownError();
}

BVError BVCloudEnvelope::synchronizationError(int64_t serviceCode)
{
    if (serviceCode == kSynchronizationInProgress)
        return BVError(5);
    if (serviceCode == kDeviceNameNotSet)
        return BVError(6);
    return BVError::unknownError();
}

QString BVCloudEnvelope::stringFromSynchronizationState(int64_t state)
{
    static const char* const words[] = {"started", "finished", "canceled"};
    return state >= 0 && state < 3 ? QString::fromLatin1(words[state]) : QString();
}

QString BVCloudEnvelope::stringFromMode(int64_t mode)
{
    // The mode is the index, so the order of the words matters; a mode outside 0 to 4 gives a null
    // string.
    static const char* const words[] = {"all", "inserted", "updated", "deleted", "from_project"};
    return mode >= 0 && mode < 5 ? QString::fromLatin1(words[mode]) : QString();
}
