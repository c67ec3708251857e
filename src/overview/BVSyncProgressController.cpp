// BVSyncProgressController: the sync images and the sheet's set-up.
#include "overview/BVSyncProgressController.h"

#include "overview/BVProgress.h"

#include "values/BVImageManager.h"

namespace {

// Dresses a progress view for a sync run and keeps its icons in the shared image registry. The
// constructor loads the images, and progressDidLoad() later fetches the icon by identifier. Each
// override runs the inherited step first and then touches the view if there is one.
const QString kSyncing = QStringLiteral("Syncing");
const QString kSyncingError = QStringLiteral("SyncingError");

std::shared_ptr<BVImage> registeredImage(const QString& identifier)
{
    // Without a registry the answer is null rather than an error.
    BVImageManager* images = BVImageManager::instance();
    return images ? images->imageWithIdentifier(identifier) : nullptr;
}

} // namespace

BVSyncProgressController::BVSyncProgressController()
{
    loadImages();
}

void BVSyncProgressController::loadImages()
{
    // Remembers which registry was filled, so further controllers do not load the images again,
    // while a different registry gets its own set.
    static BVImageManager* loadedInto = nullptr;
    BVImageManager* images = BVImageManager::instance();
    // With no registry yet nothing is remembered, so a later controller tries again.
    if (!images || images == loadedInto)
        return;
    loadedInto = images;
    images->loadImageWithName(QStringLiteral("sync"), kSyncing);
    images->loadImageWithName(QStringLiteral("sync-error"), kSyncingError);
    images->loadImageWithName(QStringLiteral("iPhone"), QStringLiteral("IPhone"));
}

std::shared_ptr<BVImage> BVSyncProgressController::syncingIcon()
{
    return registeredImage(kSyncing);
}

std::shared_ptr<BVImage> BVSyncProgressController::syncingErrorIcon()
{
    return registeredImage(kSyncingError);
}

void BVSyncProgressController::progressDidLoad()
{
    BVProgressController::progressDidLoad();
    if (!progress())
        return;
    progress()->setIcon(syncingIcon());
    progress()->setMessage(QStringLiteral(""));
    progress()->setDescription(QStringLiteral(""));
}

void BVSyncProgressController::progressWillAppear()
{
    BVProgressController::progressWillAppear();
    // Set at every appearance, so a second run does not start with the bar where the first left
    // it.
    if (progress())
        progress()->setValue(0);
}

void BVSyncProgressController::progressDidAppear()
{
    BVProgressController::progressDidAppear();
    if (progress())
        progress()->startAnimation();
}

void BVSyncProgressController::progressWillDisappear()
{
    BVProgressController::progressWillDisappear();
    // Ends the animation that progressDidAppear() started.
    if (progress())
        progress()->stopAnimation();
}
