/*
 * Builds errors from an integer code: the code picks a pair of text keys, the keys are localised,
 * and the results go to the base class as description and reason. A code outside the table gets
 * fixed English texts that skip localisation.
 */
#include "values/BVError.h"

#include "values/EXLocalizable.h"

namespace {

struct Keys {
    const char* description;
    const char* reason;
};

const Keys* keysForCode(int64_t code)
{
    static const Keys keys[] = {
        {"CreateUserErrorPasswordsDoNotMatch", "CreateUserErrorPasswordsDoNotMatchDescription"},
        {"CreateUserErrorFieldsInvalid", "CreateUserErrorFieldsInvalidDescription"},
        {"CreateUserErrorUsernameTaken", "CreateUserErrorUsernameTakenDescription"},
        {"CreateUserErrorEmailTaken", "CreateUserErrorEmailTakenDescription"},
        {"ErrorDuringSyncingInProgress", "ErrorDuringSyncingInProgress"},
        {"ErrorDuringSyncingDeviceNameNotSet", "ErrorDuringSyncingDeviceNameNotSet"},
    };
    // Codes start at 1 and the array at 0, so code 3 reads keys[2], the username pair. The upper
    // bound is the number of rows and must change with them.
    return code >= 1 && code <= 6 ? &keys[code - 1] : nullptr;
}

QString descriptionFor(int64_t code)
{
    const Keys* keys = keysForCode(code);
    return keys ? EXLocalizable::localize(QString::fromLatin1(keys->description))
                : QStringLiteral("Unknown Error");
}

QString reasonFor(int64_t code)
{
    const Keys* keys = keysForCode(code);
    return keys ? EXLocalizable::localize(QString::fromLatin1(keys->reason))
                : QStringLiteral("An unknown error occured, please contact our support team.");
}

} // namespace

BVError::BVError(int64_t code)
    : platform::Error(domain(), long(code), descriptionFor(code), reasonFor(code))
{
}

void BVError::setError(BVError* error, int64_t code)
{
    if (error)
        *error = BVError(code);
}
