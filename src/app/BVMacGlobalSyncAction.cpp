#include "app/BVMacGlobalSyncAction.h"

#include "model/BVPreferences.h"
#include "overview/BVBaseTasksOverviewController.h"
#include "toolkit/BVMacAnimatedImageView.h"

namespace {

constexpr int32_t kCloudSyncingMode = 2;

} // namespace

BVMacGlobalSyncAction::BVMacGlobalSyncAction()
    : BVMacGlobalAction(QStringLiteral("Sync"), 3, "Sync", "SyncTooltip", "icon-sync01",
                        "GlobalToolbarSync")
{
    const platform::Image still = platform::Image::named(QStringLiteral("icon-sync01"));
    auto* view = new BVMacAnimatedImageView(QRectF());
    view->setObjectName(QStringLiteral("syncToolbarView"));
    view->setImage(still);
    view->setHighlightedImage(platform::Image::named(QStringLiteral("icon-sync-highlighted")));
    // Without frames the view shows the still image, the first frame; the other eleven are drawn
    // when a run first starts, not at every start of the program.
    view->setToolTip(tooltip());
    setCustomView(view);
    setLargeIconSize(still.size());
    setSmallIconSize(still.size());
}

BVMacGlobalSyncAction::~BVMacGlobalSyncAction()
{
    if (QObject* view = customView(); view && !view->parent())
        delete view;
}

QList<platform::Image> BVMacGlobalSyncAction::syncingAnimationIcons()
{
    static const QList<platform::Image> frames = [] {
        QList<platform::Image> list;
        for (int i = 1; i <= 12; ++i)
            list << platform::Image::named(QStringLiteral("icon-sync%1").arg(i, 2, 10, QChar('0')));
        return list;
    }();
    return frames;
}

QList<platform::Image> BVMacGlobalSyncAction::syncingErrorAnimationIcons()
{
    static const QList<platform::Image> frames
        = {platform::Image::named(QStringLiteral("icon-sync-error"))};
    return frames;
}

BVMacAnimatedImageView* BVMacGlobalSyncAction::syncView() const
{
    return qobject_cast<BVMacAnimatedImageView*>(customView());
}

void BVMacGlobalSyncAction::startSyncAnimation()
{
    if (BVMacAnimatedImageView* view = syncView()) {
        view->setAnimationImages(syncingAnimationIcons());
        view->startAnimating();
    }
}

void BVMacGlobalSyncAction::stopSyncAnimation()
{
    if (BVMacAnimatedImageView* view = syncView()) {
        view->stopAnimating();
        // A stopped view shows its first frame: the still image.
        view->setAnimationImages(syncingAnimationIcons());
    }
}

void BVMacGlobalSyncAction::showSyncError()
{
    if (BVMacAnimatedImageView* view = syncView()) {
        view->stopAnimating();
        view->setAnimationImages(syncingErrorAnimationIcons());
    }
}

bool BVMacGlobalSyncAction::validate()
{
    // It syncs from a tool's list: without one on screen there is nothing to show the sheets on.
    return cloudSync_ && BVPreferences::syncingMode() == kCloudSyncingMode
        && activeTasksController();
}

void BVMacGlobalSyncAction::actionInvoked(QObject*)
{
    if (!validate())
        return;
    if (BVBaseTasksOverviewController* controller = activeTasksController())
        cloudSync_(controller);
}
