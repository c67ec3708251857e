// BVCloudInitialSyncingController: the direction of the first sync and its confirmation.
#include "app/BVCloudInitialSyncingController.h"

#include "core/Log.h"
#include "overview/BVDetail.h"
#include "platform/Alert.h"
#include "syncclient/BVClientSyncManager.h"
#include "values/EXLocalizable.h"

// Turns the chosen direction into a stored sync mode, but only after a confirmation. Continue
// opens an alert and returns; the alert's answer arrives later in confirmationSheetDidEnd. That
// method stores the mode and then tells the delegate, which closes the wizard and starts the run.
BVCloudInitialSyncingController::BVCloudInitialSyncingController()
    : BVCloudChoiceStepController("ConfigureInitialSyncing", "InitialSyncingDescription",
                                  {"DownloadChoice", "UploadChoice"})
{
}

void BVCloudInitialSyncingController::didInvokeOkAction()
{
    const int64_t chosen = choice();
    if (chosen != kDownload && chosen != kUpload)
        return;
    confirmSheetIdentifier_ = chosen;
    auto* alert = new platform::Alert(
        EXLocalizable::localize(chosen == kUpload ? QStringLiteral("UploadWarning")
                                                  : QStringLiteral("DownloadWarning")),
        QString(), EXLocalizable::localize(QStringLiteral("Continue")),
        EXLocalizable::localize(QStringLiteral("Cancel")));
    alert->setObjectName(QStringLiteral("initialSyncingConfirmation"));
    QWidget* parent = detail() ? qobject_cast<QWidget*>(detail()->window()) : nullptr;
    // The wizard may be gone by the time the person answers.
    const std::weak_ptr<BVCloudSyncingStepController> weak = weak_from_this();
    // The choice is captured by value, so the answer applies to the direction the alert described
    // even if the radio list has changed since. The cast is needed because the weak pointer is
    // typed for the base step.
    alert->beginSheetModalForWindow(parent, [weak, chosen](int code) {
        if (const auto step = weak.lock())
            static_cast<BVCloudInitialSyncingController&>(*step).confirmationSheetDidEnd(code,
                                                                                        chosen);
    });
}

void BVCloudInitialSyncingController::confirmationSheetDidEnd(int returnCode, int64_t chosen)
{
    if (returnCode != platform::Alert::DefaultReturn)
        return;
    // Modes are one higher than choices: kDownload (0) becomes 1 and kUpload (1) becomes 2.
    int32_t mode = 0;
    if (chosen == kDownload) {
        platform::log(QStringLiteral("INFO: Initial syncing mode 'Download' selected"));
        mode = 1;
    } else if (chosen == kUpload) {
        platform::log(QStringLiteral("INFO: Initial syncing mode 'Upload' selected"));
        mode = 2;
    } else {
        return;
    }
    // Must come before tellDelegate, since the delegate starts the first run within that call and
    // the mode has to be stored by then.
    BVClientSyncManager::updateServerDevice(BVClientSyncManager::loadServerDevice(), mode);
    tellDelegate(1);
}
