// BVCloudCreateUserController: opening a cloud account.
#include "app/BVCloudCreateUserController.h"

#include "overview/BVDetail.h"
#include "syncclient/BVClientSyncManager.h"
#include "syncclient/BVCloudClient.h"
#include "values/BVError.h"
#include "values/EXLocalizable.h"

// Collects four texts for a new account and asks the service to open it. The form reads and writes
// them by row number through valueOf, and Continue sends them in one call. Only a non-empty token
// moves the wizard on; otherwise the texts stay as typed for another try.
QString BVCloudCreateUserController::title()
{
    return EXLocalizable::localize(QStringLiteral("CreateUser"));
}

QString* BVCloudCreateUserController::valueOf(int64_t field)
{
    // The order must match rows(): row 2 is ConfirmPassword and so maps to confirmPassword_. A row
    // added there needs an entry here, as callers dereference the result after checking isRow
    // alone.
    QString* const values[] = {&login_, &password_, &confirmPassword_, &email_};
    return field >= 0 && field < 4 ? values[field] : nullptr;
}

QVariant BVCloudCreateUserController::valueForField(int64_t field, int64_t section)
{
    return isRow(field, section) ? QVariant(*valueOf(field)) : QVariant();
}

void BVCloudCreateUserController::valueChangedForField(int64_t field, int64_t section,
                                                       const QVariant& value)
{
    if (isRow(field, section))
        *valueOf(field) = textOf(value);
}

void BVCloudCreateUserController::didInvokeOkAction()
{
    if (login_.isEmpty() || password_.isEmpty() || confirmPassword_.isEmpty()
        || email_.isEmpty()) {
        showErrorSheet(QStringLiteral("CreateUserErrorFieldsEmpty"),
                       QStringLiteral("CreateUserErrorFieldsEmptyDescription"));
        return;
    }
    const auto client = BVClientSyncManager::createCloudClientForServerDevice(
        BVClientSyncManager::loadServerDevice());
    // A failure that explains nothing (no connection) keeps the unknown error.
    BVError error = BVError::unknownError();
    const QString token = BVClientSyncManager::createUserLogin(
        client.get(), login_, password_, confirmPassword_, email_, &error);
    if (token.isEmpty()) {
        // These texts come ready from the error, so they go straight to the form's sheet, whereas
        // the empty-field case above passes keys to showErrorSheet.
        if (detail())
            detail()->showErrorSheetWithTitle(error.localizedDescription(),
                                              error.localizedFailureReason(),
                                              EXLocalizable::localize(QStringLiteral("OK")));
        return;
    }
    acceptTrustedToken(token);
}

void BVCloudCreateUserController::resetToDefaults()
{
    for (int64_t field = 0; field < 4; ++field)
        *valueOf(field) = QString();
}
