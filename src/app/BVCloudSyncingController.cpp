// BVCloudSyncingController: the progress sheet of user-started runs and the set-up wizard.
#include "app/BVCloudSyncingController.h"

#include "app/BVCloudAuthorizingController.h"
#include "app/BVCloudCreateUserController.h"
#include "app/BVCloudInitialSyncingController.h"
#include "app/BVCloudLoginUserController.h"
#include "core/MainQueue.h"
#include "model/BVObjectManager.h"
#include "overview/BVApplicationDelegate.h"
#include "overview/BVBaseTasksOverviewController.h"
#include "overview/BVDetail.h"
#include "overview/BVOverview.h"
#include "overview/BVProgress.h"
#include "storage/EXSyncedDevice.h"
#include "syncclient/BVClientSyncBackgroundHandler.h"
#include "syncclient/BVClientSyncManager.h"
#include "toolkit/BVMacImage.h"
#include "values/EXLocalizable.h"

// Starts the user's cloud syncs and shows their progress, going through the set-up wizard first
// when the server device has no name. In the wizard, each step reports its button to
// didSelectButtonAtIndex, which picks the next step or, after the last, starts the run. A run gets
// this object as its progress handler; its calls are queued to the main thread and change the
// sheet there. The four step objects are made once and reused, so each is reset before it is
// shown. Runs need shared_from_this(), so instances must come from create().
std::shared_ptr<BVCloudSyncingController> BVCloudSyncingController::create()
{
    return std::shared_ptr<BVCloudSyncingController>(new BVCloudSyncingController());
}

BVCloudSyncingController::BVCloudSyncingController()
    : authorizing_(std::make_shared<BVCloudAuthorizingController>()),
      loginUser_(std::make_shared<BVCloudLoginUserController>()),
      createUser_(std::make_shared<BVCloudCreateUserController>()),
      initialSyncing_(std::make_shared<BVCloudInitialSyncingController>())
{
    syncingIcon_ = std::make_shared<BVMacImage>(QString(),
                                                platform::Image::named(QStringLiteral("sync01")));
    // The number is padded to two digits in base 10, so the names run from sync01 to sync12 and
    // the frames are added in playing order.
    for (int i = 1; i <= 12; ++i)
        syncingAnimationIcons_ << std::make_shared<BVMacImage>(
            QString(), platform::Image::named(QStringLiteral("sync%1").arg(i, 2, 10, QChar('0'))));
}

BVCloudSyncingController::~BVCloudSyncingController()
{
    // The steps are handed out as shared pointers and can outlive this object, yet they call it
    // through their delegate pointer. Once that is null, tellDelegate does nothing.
    for (BVCloudSyncingStepController* step :
         {static_cast<BVCloudSyncingStepController*>(authorizing_.get()),
          static_cast<BVCloudSyncingStepController*>(loginUser_.get()),
          static_cast<BVCloudSyncingStepController*>(createUser_.get()),
          static_cast<BVCloudSyncingStepController*>(initialSyncing_.get())})
        step->setDelegate(nullptr);
}

bool BVCloudSyncingController::syncWithCloudFromOverviewController(
    BVBaseTasksOverviewController* controller)
{
    // A second sync beside a pending one would only fail or sync twice; the button is pressed
    // again often enough while the first is still looking for the desktop or running.
    if (BVClientSyncManager::syncInProgress()
        || BVClientSyncManager::backgroundHandler().syncPending())
        return true;
    tasksTodayOverviewController_ = controller;
    auto device = BVClientSyncManager::loadServerDevice();
    if (!device)
        device = BVClientSyncManager::createServerDevice(BVClientSyncManager::kCloudDeviceType);
    // A null device, or one without a name, leads to the wizard. A record created just above goes
    // through the same test.
    if (device && !device->name().isEmpty())
        startRunWithProgress();
    else
        switchActiveStepController(authorizing_);
    return true;
}

void BVCloudSyncingController::startRunWithProgress()
{
    // The sheet goes up before the run starts, so that it is there for the first progress call.
    // Without an overview the run still starts, and the progress methods skip a null sheet.
    if (BVOverview* overview
        = tasksTodayOverviewController_ ? tasksTodayOverviewController_->overview() : nullptr)
        overview->showProgressWithController(shared_from_this());
    BVClientSyncManager::backgroundHandler().startSyncingWithProgressHandler(shared_from_this());
}

void BVCloudSyncingController::hideActiveStepController()
{
    // Closes the sheet only; activeStep_ goes on naming the step.
    if (activeStep_ && activeStep_->detail())
        activeStep_->detail()->close();
}

void BVCloudSyncingController::showActiveStepController()
{
    if (!activeStep_)
        return;
    activeStep_->setDelegate(this);
    BVOverview* overview
        = tasksTodayOverviewController_ ? tasksTodayOverviewController_->overview() : nullptr;
    if (!overview)
        return;
    // A height of 0 selects the default of 214, while the create-user step's 240 is used as it is.
    const double height = activeStep_->heightForDetail();
    overview->showDetailWithController(activeStep_,
                                       QSizeF(kStepWidth, height == 0 ? kDefaultStepHeight : height));
}

void BVCloudSyncingController::switchActiveStepController(
    const std::shared_ptr<BVCloudSyncingStepController>& step)
{
    // Hiding must come before the assignment, because it acts on whatever activeStep_ names. The
    // reset comes before showing, so the sheet opens with blank fields or the first answer, and
    // what was typed on an earlier visit is dropped.
    hideActiveStepController();
    activeStep_ = step;
    if (activeStep_)
        activeStep_->resetToDefaults();
    showActiveStepController();
}

void BVCloudSyncingController::didSelectButtonAtIndex(BVCloudSyncingStepController& step,
                                                      int64_t index)
{
    if (index == kCancelButton) {
        hideActiveStepController();
        return;
    }
    if (index != kContinueButton)
        return;
    // The sender is recognised by its address, not by its type. Choice 1 (new account) leads to
    // createUser_ and choice 0 to loginUser_; both then meet at initialSyncing_.
    if (&step == authorizing_.get()) {
        if (authorizing_->authorizingChoice() != 0)
            switchActiveStepController(createUser_);
        else
            switchActiveStepController(loginUser_);
    } else if (&step == loginUser_.get() || &step == createUser_.get()) {
        switchActiveStepController(initialSyncing_);
    } else if (&step == initialSyncing_.get()) {
        hideActiveStepController();
        // Starts the run directly, without testing the device's name again.
        startRunWithProgress();
    }
}

void BVCloudSyncingController::progressDidLoad()
{
    if (BVProgress* sheet = progress()) {
        sheet->setIcon(syncingIcon_);
        sheet->setActivityAnimationImages(syncingAnimationIcons_);
        sheet->setMessage(QStringLiteral(""));
        sheet->setDescription(QStringLiteral(""));
    }
}

void BVCloudSyncingController::progressWillAppear()
{
    if (BVProgress* sheet = progress()) {
        sheet->setValue(0);
        sheet->setIndeterminate(false);
    }
}

void BVCloudSyncingController::didInvokeCancelAction()
{
    auto& background = BVClientSyncManager::backgroundHandler();
    // With a sync pending the sheet is left alone here; stopProgress closes it or shows the error
    // once the run reports its end.
    if (background.syncPending())
        background.cancelSyncing();
    else if (BVProgress* sheet = progress())
        sheet->close();
}

void BVCloudSyncingController::onMainThread(std::function<void(BVCloudSyncingController&)> work)
{
    // Queued work holds only a weak pointer and so doesn't keep the controller alive; the lock
    // keeps it alive while the work runs. By then the worker's call may have returned, so the
    // lambdas capture their arguments by value.
    const std::weak_ptr<BVCloudSyncingController> weak = weak_from_this();
    platform::MainQueue::instance()->async([weak, work = std::move(work)] {
        if (const auto self = weak.lock())
            work(*self);
    });
}

void BVCloudSyncingController::progressDidStart()
{
    onMainThread([](BVCloudSyncingController& self) { self.startProgress(); });
}

void BVCloudSyncingController::progressDidChange(float progress)
{
    onMainThread([progress](BVCloudSyncingController& self) {
        self.updateProgress({double(progress)});
    });
}

void BVCloudSyncingController::progressDidChange(float progress, const QString& title,
                                                 const QString& message)
{
    onMainThread([progress, title, message](BVCloudSyncingController& self) {
        self.updateProgress({double(progress), title, message});
    });
}

void BVCloudSyncingController::progressDidStop(bool success)
{
    onMainThread([success](BVCloudSyncingController& self) { self.stopProgress(success); });
}

void BVCloudSyncingController::startProgress()
{
    BVProgress* sheet = progress();
    if (!sheet)
        return;
    sheet->setActivityAnimationImages(syncingAnimationIcons_);
    sheet->startActivityAnimation();
    // Puts the bar back to 0 and blanks both texts, so nothing from an earlier run shows on a
    // sheet that is still up.
    sheet->setIndeterminate(false);
    sheet->setValue(0);
    sheet->setMessage(QStringLiteral(""));
    sheet->setDescription(QStringLiteral(""));
}

void BVCloudSyncingController::updateProgress(const QVariantList& values)
{
    BVProgress* sheet = progress();
    if (!sheet || values.isEmpty())
        return;
    sheet->setValue(values[0].toDouble());
    // The one-argument progressDidChange sends a single element, which moves the bar and leaves
    // the last texts standing. A list of two is treated the same way.
    if (values.size() > 2) {
        sheet->setMessage(values[1].toString());
        sheet->setDescription(values[2].toString());
    }
}

QString BVCloudSyncingController::textForErrorStatus(int64_t status)
{
    // Position is meaning here: the key for a status stands at index status - 1, so the order must
    // follow the status numbers and a new key also needs the upper bound below raised.
    static const char* const keys[] = {
        "ErrorDuringSyncingPersistence",     "ConnectionFailedDescription",
        "ErrorDuringSyncingClientOutdated",  "ErrorDuringSyncingServerOutdated",
        "ErrorDuringSyncingSignOnCloud",     "ErrorDuringSyncingInProgress",
        "ErrorDuringSyncingDeviceNameNotSet", "ErrorDuringSyncingDeviceDoesNotExist",
        "ErrorDuringSyncingCategories",      "ErrorDuringSyncingProjects",
        "ErrorDuringSyncingTasks",
    };
    // Status 2 picks keys[1], "ConnectionFailedDescription"; 0 and 12 both fall outside and give
    // the general text.
    const char* key = status >= 1 && status <= 11 ? keys[status - 1] : "ErrorDuringSyncingGeneral";
    return EXLocalizable::localize(QString::fromLatin1(key));
}

void BVCloudSyncingController::stopProgress(bool success)
{
    // The stop call carries only a success flag, so the reason is fetched from the manager.
    const int64_t status = BVClientSyncManager::errorStatus();
    if (BVProgress* sheet = progress()) {
        sheet->stopActivityAnimation();
        // A failure with status 2, for example, takes the other branch and keeps the sheet open
        // with the connection text.
        if (success || status == BVClientSyncManager::StatusNone) {
            if (sheet->isShowing())
                sheet->close();
        } else {
            // The sheet stays with the reason until the user closes it.
            sheet->setIcon(BVSyncProgressController::syncingErrorIcon());
            sheet->setMessage(EXLocalizable::localize(QStringLiteral("ErrorDuringSyncing")));
            sheet->setDescription(textForErrorStatus(status));
        }
    }
    // The run wrote behind the caches' back: the screen shows what it changed.
    BVObjectManager::clearAllCaches();
    // Follows the clearing so that the reload can't draw on objects cached before the run. Both
    // steps also happen after a failure and when there is no sheet.
    if (BVApplicationDelegate* shell = BVApplicationDelegate::instance())
        shell->reloadActiveOverview();
}
