// BVCloudSyncingStepController: the form shape shared by the wizard's steps.
#include "app/BVCloudSyncingStepController.h"

#include "app/BVCloudSyncingStepDelegate.h"

#include "syncclient/BVClientSyncManager.h"
#include "values/EXLocalizable.h"

// Derives the form's shape from the rows() a subclass returns, all in section 0, and carries the
// buttons to the delegate. Labels and editor types are looked up by row number behind isRow, which
// subclasses also use to guard their values. The two account steps end in acceptTrustedToken,
// which stores the token before moving the wizard on.
int64_t BVCloudSyncingStepController::countFields(int64_t section)
{
    return section == 0 ? int64_t(rows().size()) : 0;
}

bool BVCloudSyncingStepController::isRow(int64_t field, int64_t section) const
{
    return section == 0 && field >= 0 && field < int64_t(rows().size());
}

QString BVCloudSyncingStepController::nameForField(int64_t field, int64_t section)
{
    if (!isRow(field, section))
        return QString();
    const char* key = rows()[size_t(field)].labelKey;
    // An empty label key, as the radio-list row has, gives an empty name without a look-up.
    return *key ? EXLocalizable::localize(QString::fromLatin1(key)) : QString();
}

int32_t BVCloudSyncingStepController::editorTypeForField(int64_t field, int64_t section)
{
    return isRow(field, section) ? rows()[size_t(field)].editorType : 0;
}

void BVCloudSyncingStepController::didInvokeCancelAction()
{
    tellDelegate(0);
}

void BVCloudSyncingStepController::tellDelegate(int64_t index)
{
    if (delegate_)
        delegate_->didSelectButtonAtIndex(*this, index);
}

QString BVCloudSyncingStepController::textOf(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

void BVCloudSyncingStepController::acceptTrustedToken(const QString& token)
{
    const auto device = BVClientSyncManager::loadServerDevice();
    BVClientSyncManager::updateServerDevice(device, token, QStringLiteral("Brivanta Cloud"));
    // Goes through the same overload with which the last wizard step later stores 1 or 2.
    BVClientSyncManager::updateServerDevice(device, 3);
    tellDelegate(1);
}
