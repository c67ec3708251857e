// BVCloudSyncingController: the user's side of client sync. It is the progress handler of the runs
// the user starts (Sync in the toolbar, the sync before quitting): it shows the progress sheet
// on the tool's screen and moves every progress call of the run's worker to the main thread. When
// no server is set up yet it drives the set-up wizard instead: an existing or a new cloud
// account, its login or creation, the direction of the first sync, and then that first run.
#pragma once

#include "app/BVCloudSyncingStepDelegate.h"
#include "overview/BVSyncProgressController.h"
#include "syncclient/EXProgressHandler.h"
#include "values/BVImage.h"

#include <QVariantList>

#include <functional>

#include <memory>

class BVBaseTasksOverviewController;
class BVCloudAuthorizingController;
class BVCloudCreateUserController;
class BVCloudInitialSyncingController;
class BVCloudLoginUserController;
class BVCloudSyncingStepController;

// Made once (create) and kept by the application. Main thread, but for the EXProgressHandler
// calls, which come from the run's worker and only queue their work for the main thread, in the
// order sent; work queued for a controller that is gone is dropped.
class BVCloudSyncingController : public BVSyncProgressController,
                                 public EXProgressHandler,
                                 public BVCloudSyncingStepDelegate,
                                 public std::enable_shared_from_this<BVCloudSyncingController> {
public:
    // The width of the wizard's sheets, and the height of a step that names none.
    static constexpr double kStepWidth = 480;
    static constexpr double kDefaultStepHeight = 214;

    static std::shared_ptr<BVCloudSyncingController> create();
    ~BVCloudSyncingController() override;

    // Syncs from the tool's screen: nothing while a sync is pending (a run, or the look-up of a
    // desktop); without a named server device the wizard opens (a cloud device record is made
    // when there is none); otherwise the progress sheet shows and the run starts. Always true.
    bool syncWithCloudFromOverviewController(BVBaseTasksOverviewController* controller);

    const std::shared_ptr<BVCloudSyncingStepController>& activeStepController() const
    {
        return activeStep_;
    }
    const std::shared_ptr<BVCloudAuthorizingController>& cloudAuthorizingController() const
    {
        return authorizing_;
    }
    const std::shared_ptr<BVCloudLoginUserController>& cloudLoginUserController() const
    {
        return loginUser_;
    }
    const std::shared_ptr<BVCloudCreateUserController>& cloudCreateUserController() const
    {
        return createUser_;
    }
    const std::shared_ptr<BVCloudInitialSyncingController>& cloudInitialSyncingController() const
    {
        return initialSyncing_;
    }

    // The wizard: closes the step's sheet; shows it (480 wide, its own height or 214); hides the
    // step shown, resets the given one and shows it.
    void hideActiveStepController();
    void showActiveStepController();
    void switchActiveStepController(const std::shared_ptr<BVCloudSyncingStepController>& step);
    void didSelectButtonAtIndex(BVCloudSyncingStepController& step, int64_t index) override;

    // The progress sheet's hooks.
    void progressDidLoad() override;
    void progressWillAppear() override;
    void progressDidAppear() override {}
    void progressWillDisappear() override {}
    // While a sync is pending, asks it to stop (the sheet stays until it has); otherwise closes.
    void didInvokeCancelAction() override;

    // EXProgressHandler: from the worker, queued for the main thread.
    void progressDidStart() override;
    void progressDidChange(float progress) override;
    void progressDidChange(float progress, const QString& title, const QString& message) override;
    void progressDidStop(bool success) override;

    // Main thread: what the four calls above do there. updateProgress takes the value and, with
    // three elements, the message and description.
    void startProgress();
    void updateProgress(const QVariantList& values);
    // Closes the sheet after a success or a failure with status 0; otherwise shows the status's
    // text and keeps the sheet. Then the object caches are cleared and the screen reloaded.
    void stopProgress(bool success);
    // The localised text of a run's error status ("ErrorDuringSyncingGeneral" outside 1 to 11).
    static QString textForErrorStatus(int64_t status);

    const std::shared_ptr<BVImage>& syncingIcon() const { return syncingIcon_; }
    const BVImageMap& syncingAnimationIcons() const { return syncingAnimationIcons_; }

private:
    BVCloudSyncingController();
    // Shows the progress sheet on the screen and starts a run with this controller watching.
    void startRunWithProgress();
    // Runs `work` on the main thread later, while this controller lives.
    void onMainThread(std::function<void(BVCloudSyncingController&)> work);

    // The tool controller whose screen shows the sheets; tool controllers live as long as
    // their tools.
    BVBaseTasksOverviewController* tasksTodayOverviewController_ = nullptr;
    std::shared_ptr<BVCloudSyncingStepController> activeStep_;
    std::shared_ptr<BVCloudAuthorizingController> authorizing_;
    std::shared_ptr<BVCloudLoginUserController> loginUser_;
    std::shared_ptr<BVCloudCreateUserController> createUser_;
    std::shared_ptr<BVCloudInitialSyncingController> initialSyncing_;
    std::shared_ptr<BVImage> syncingIcon_;
    BVImageMap syncingAnimationIcons_;
};
