// What a controller that overrides nothing answers its view, and the progress controllers.
#include "overview/BVBrivantaOverviewController.h"
#include "overview/BVSyncProgressController.h"

#include "RecordingOverview.h"
#include "RecordingProgress.h"

#include "RecordingImageManager.h"

#include <gtest/gtest.h>

// Pins the default answers of the base controllers against recording doubles: a question must
// return its inert value, and a gesture must leave no call in the double's list beyond the
// expected ones. The overview controller is attached through view.setController, since header
// heights, for one, come from the view. The progress tests attach a sheet with setProgress, run
// its appearance hooks in order and compare the whole call list, so an extra call fails as surely
// as a missing one.
TEST(OverviewContract, AControllerThatOverridesNothingShowsAnEmptyInertOverview)
{
    auto controller = std::make_shared<BVOverviewController>();
    EXPECT_EQ(controller->heightForHeaderInOverviewSection(0), 0) << "no view yet";
    RecordingOverview view;
    view.setController(controller);
    ASSERT_EQ(controller->overview(), &view);
    // Two different heights, so an answer taken from the wrong pane would show: 31 may only come
    // back for navigation and 17 for the overview.
    view.navigationHeaderHeight = 31;
    view.overviewHeaderHeight = 17;
    const BVIndexPath path(0, 0), other(1, 2);

    EXPECT_FALSE(controller->hasNavigation());
    EXPECT_FALSE(controller->hasSidebar());
    EXPECT_EQ(controller->numberOfSectionsInNavigation(), 0);
    EXPECT_EQ(controller->numberOfSectionsInOverview(), 0);
    EXPECT_EQ(controller->numberOfRowsInOverviewSection(0), 0);
    EXPECT_TRUE(controller->overviewTitle().isNull());
    EXPECT_TRUE(controller->navigationTitle().isNull());
    EXPECT_EQ(controller->heightForHeaderInNavigationSection(0), 31);
    EXPECT_EQ(controller->heightForHeaderInOverviewSection(0), 17);
    // Editing is allowed unless a controller refuses it, while moving is refused unless a
    // controller allows it.
    EXPECT_TRUE(controller->overviewCanEditRowAtIndexPath(path));
    EXPECT_TRUE(controller->navigationCanEditRowAtIndexPath(path));
    EXPECT_FALSE(controller->overviewCanMoveRowAtIndexPath(path));
    EXPECT_FALSE(controller->navigationCanMoveRowAtIndexPath(path));
    // The proposed path comes back unchanged even though moving is refused: the two questions are
    // independent.
    EXPECT_EQ(controller->overviewTargetIndexPathForMoveFromRowAtIndexPath(path, other), other);
    EXPECT_EQ(controller->navigationTargetIndexPathForMoveFromRowAtIndexPath(path, other), other);
    EXPECT_FALSE(controller->overviewAllowsStartDrag());
    EXPECT_FALSE(controller->navigationAllowsStartDrag());
    EXPECT_FALSE(controller->overviewCanInlineInsertRowAtIndexPath(path));
    EXPECT_FALSE(controller->overviewCanInlineEditRowAtIndexPath(path));
    EXPECT_EQ(controller->placeholderIndexPathForAppendingToOverviewSection(0), std::nullopt);
    EXPECT_TRUE(controller->dragableTextForOverviewRowAtIndexPath(path).isNull());
    EXPECT_EQ(controller->overviewContextMenuForRowAtIndexPath(path), nullptr);
    EXPECT_EQ(controller->navigationContextMenuForRowAtIndexPath(path), nullptr);
    EXPECT_EQ(controller->countGlobalActions() + controller->countNavigationActions()
                  + controller->countOverviewActions(),
              0);
    // With a count of 0, index 0 is already past the end; the answer is null, not a failure.
    EXPECT_EQ(controller->overviewActionAtIndex(0), nullptr);
    // Every drop is refused.
    EXPECT_FALSE(controller->navigationWillDropSourceIndexPaths({path}, &view, other));
    EXPECT_FALSE(controller->navigationDidDropSourceIndexPaths({path}, &view, other));
    EXPECT_FALSE(controller->navigationWillDropTexts({"text"}, other));
    EXPECT_FALSE(controller->navigationDidDropTexts({"text"}, other));
    EXPECT_FALSE(controller->navigationWillDropURL(QUrl("https://example.org"), "x", other));
    EXPECT_FALSE(controller->navigationDidDropURL(QUrl("https://example.org"), "x", other));

    // The gestures change nothing on the view, except exiting search, which hides the bar.
    controller->overviewDidLoad();
    controller->overviewWillAppear();
    controller->overviewCommitEditingStyle(BVEditingStyleDelete, path);
    controller->overviewDidSearchForString("x");
    controller->confirmationSheet(1, 1);
    // Checked before the search is left, so the one call recorded below can only come from
    // overviewDidExitSearch.
    EXPECT_TRUE(view.takeCalls().isEmpty());
    controller->overviewDidExitSearch();
    EXPECT_EQ(view.takeCalls(), QStringList{"hideOverviewSearchBar"});
}

TEST(OverviewContract, ATaskToolWithoutModelsAnswersEmpty)
{
    auto controller = std::make_shared<BVBrivantaOverviewController>();
    RecordingOverview view;
    view.setController(controller);
    // Both hooks run with no model to load or show, and the last check demands that neither calls
    // the view.
    controller->overviewDidLoad();
    controller->overviewWillAppear();
    EXPECT_EQ(controller->navigationModel(), nullptr);
    EXPECT_EQ(controller->numberOfSectionsInOverview(), 0);
    EXPECT_EQ(controller->numberOfRowsInNavigationSection(0), 0);
    EXPECT_TRUE(controller->overviewTitle().isNull());
    EXPECT_TRUE(controller->autoReloadNavigationWhenDataReloaded());
    EXPECT_TRUE(view.takeCalls().isEmpty());
}

TEST(Progress, CancelOnABaseControllerOnlyClosesTheSheet)
{
    BVProgressController controller;
    controller.didInvokeCancelAction(); // no view: nothing
    RecordingProgress progress;
    controller.setProgress(&progress);
    controller.progressDidLoad();
    controller.progressWillAppear();
    controller.didInvokeCancelAction();
    // Loading and appearing must add nothing to the list, or it would hold more than the one
    // close.
    EXPECT_EQ(progress.calls, QStringList{"close"});
}

TEST(Progress, ASyncSheetShowsTheSyncIconZeroAndAnEmptyMessage)
{
    // Installed before the first controller, because constructing one is what loads the icons.
    auto images = RecordingImageManager::install();
    BVSyncProgressController controller;
    EXPECT_EQ(images->loads,
              (QList<std::pair<QString, QString>>{
                  {"sync", "Syncing"}, {"sync-error", "SyncingError"}, {"iPhone", "IPhone"}}));
    // A second controller must find the icons already loaded: the count stays at 3 and does not
    // become 6.
    BVSyncProgressController second;
    EXPECT_EQ(images->loads.size(), 3) << "loaded once";
    EXPECT_EQ(BVSyncProgressController::syncingErrorIcon()->identifier(), "SyncingError");

    RecordingProgress progress;
    controller.setProgress(&progress);
    controller.progressDidLoad();
    controller.progressWillAppear();
    controller.progressDidAppear();
    controller.progressWillDisappear();
    controller.progressDidDisappear();
    // The order counts too: icon, texts and value are set before the animation starts, and it is
    // stopped once as the sheet goes away.
    EXPECT_EQ(progress.calls,
              QStringList({"setIcon Syncing", "setMessage \"\"", "setDescription \"\"",
                           "setValue 0", "startAnimation", "stopAnimation"}));
    // The instance is shared by the whole process; clearing it keeps the recording manager out of
    // the tests that follow.
    BVImageManager::setInstance(nullptr);
}
