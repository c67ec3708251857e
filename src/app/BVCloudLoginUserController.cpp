// BVCloudLoginUserController: logging in to the cloud account.
#include "app/BVCloudLoginUserController.h"

#include "syncclient/BVClientSyncManager.h"
#include "syncclient/BVCloudClient.h"
#include "values/EXLocalizable.h"

// Trades a user name and password for the account's token. The form fills both texts by row
// number, and Continue has the service check them. A token is passed to acceptTrustedToken, which
// also moves the wizard on; without one the step stays open with its texts kept.
QString BVCloudLoginUserController::title()
{
    return EXLocalizable::localize(QStringLiteral("CloudLogin"));
}

QVariant BVCloudLoginUserController::valueForField(int64_t field, int64_t section)
{
    if (!isRow(field, section))
        return QVariant();
    // With isRow passed, the field is 0 or 1, so anything but 0 means the password. A third row
    // would need more than this two-way choice.
    return field == 0 ? login_ : password_;
}

void BVCloudLoginUserController::valueChangedForField(int64_t field, int64_t section,
                                                      const QVariant& value)
{
    if (!isRow(field, section))
        return;
    (field == 0 ? login_ : password_) = textOf(value);
}

void BVCloudLoginUserController::didInvokeOkAction()
{
    if (login_.isEmpty() || password_.isEmpty()) {
        showErrorSheet(QStringLiteral("CloudLoginErrorNotSpecified"),
                       QStringLiteral("CloudLoginErrorNotSpecifiedDescription"));
        return;
    }
    const auto client = BVClientSyncManager::createCloudClientForServerDevice(
        BVClientSyncManager::loadServerDevice());
    const QString token = BVClientSyncManager::verifyUserLogin(client.get(), login_, password_);
    // No error object is passed to the check, so every empty token leads to the same message.
    if (token.isEmpty()) {
        showErrorSheet(QStringLiteral("CloudLoginErrorWrongCredentials"),
                       QStringLiteral("CloudLoginErrorWrongCredentialsDescription"));
        return;
    }
    acceptTrustedToken(token);
}

void BVCloudLoginUserController::resetToDefaults()
{
    login_ = QString();
    password_ = QString();
}
