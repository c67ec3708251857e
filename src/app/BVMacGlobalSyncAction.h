// BVMacGlobalSyncAction: "Sync", the global action that synchronises with the cloud service from
// the tool on screen. Its toolbar item is an animated image view: the still image at rest, twelve
// turning frames while a run goes on, and the error image after a failed run.
#pragma once

#include "app/BVMacGlobalAction.h"
#include "platform/Image.h"

#include <QList>

#include <functional>

class BVMacAnimatedImageView;

class BVMacGlobalSyncAction : public BVMacGlobalAction {
public:
    // Runs a cloud sync with progress on the controller's screen.
    using CloudSync = std::function<void(BVBaseTasksOverviewController*)>;

    // Makes the item's view (the still image "icon-sync01", pressed "icon-sync-highlighted");
    // both icon sizes are the still image's size. No cloud sync to start yet.
    BVMacGlobalSyncAction();
    // Deletes the view when no toolbar took it.
    ~BVMacGlobalSyncAction() override;

    // "icon-sync01" to "icon-sync12" in order, and the one error image "icon-sync-error".
    static QList<platform::Image> syncingAnimationIcons();
    static QList<platform::Image> syncingErrorAnimationIcons();

    // The item's view; null once the toolbar that showed it is gone.
    BVMacAnimatedImageView* syncView() const;

    // What the sync callbacks show (main thread). Start: the frames turn until stopped. Stop:
    // the still image again. Error: the error image stands until the next start or stop.
    void startSyncAnimation();
    void stopSyncAnimation();
    void showSyncError();

    // What starts a cloud sync; until one is set (or after null) the action stays disabled.
    void setCloudSync(CloudSync cloudSync) { cloudSync_ = std::move(cloudSync); }

    // Cloud syncing is the chosen mode (2), a cloud sync can be started and a tool's list is on
    // screen.
    bool validate() override;
    // With a task list on screen: the cloud sync on its controller.
    void actionInvoked(QObject* sender) override;

private:
    CloudSync cloudSync_;
};
