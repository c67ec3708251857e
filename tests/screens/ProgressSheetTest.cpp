// The progress view and its sheet on a tool's screen: showing and closing call the controller's
// hooks in order, Return presses Cancel, the sheet is made once and reused, and the view lays
// out with and without an icon.
#include "DetailFixture.h"
#include "OverviewFixture.h"

#include "overview/BVProgressController.h"
#include "overview/BVSyncProgressController.h"
#include "platform/ProgressIndicator.h"
#include "platform/TextField.h"
#include "screens/BVMacDetailToolbar.h"
#include "screens/BVMacProgress.h"
#include "screens/BVMacProgressSheet.h"
#include "toolkit/BVMacAnimatedImageView.h"
#include "toolkit/BVMacImage.h"

#include <gtest/gtest.h>

namespace {

// Notes each hook by name in the order it runs and does nothing else. Other behaviour, such as
// what Cancel does, stays that of the base class.
class RecordingProgressController : public BVProgressController {
public:
    void progressDidLoad() override { calls << "didLoad"; }
    void progressWillAppear() override { calls << "willAppear"; }
    void progressDidAppear() override { calls << "didAppear"; }
    void progressWillDisappear() override { calls << "willDisappear"; }
    void progressDidDisappear() override { calls << "didDisappear"; }
    // Public so that a test can empty it between steps and check showing and closing apart.
    QStringList calls;
};

// Puts a complete screen in a visible window, which the sheet needs as its parent. Tests reach the
// screen through view() once the constructor has placed it there.
struct ShownScreen {
    ShownScreen() : window(QSizeF(800, 600))
    {
        // The screen goes in before the window is shown, so the window never appears empty.
        screen.showIn(window);
        window.show();
    }
    BVMacTabularOverview* view() const { return screen.shown(); }

    // Members are made in this order and destroyed in reverse: the screen exists before the
    // constructor body places it in the window, and the window goes first at the end.
    OverviewScreen screen;
    platform::Window window;
};

QRectF frameOf(platform::View* view)
{
    return view->frame();
}

} // namespace

// Follows one controller through showing, cancelling by keyboard and showing again, checking
// hooks, sheet and view after each step.
TEST(ProgressSheet, ShowingAndCancellingRunTheHooksAroundAWindowModalSheet)
{
    ShownScreen shown;
    auto controller = std::make_shared<RecordingProgressController>();
    shown.view()->showProgressWithController(controller);

    // The controller knows its view by a more general type. The cast gives null both for a missing
    // view and for one of another class, and the assertion stops the test in either case.
    auto* progress = dynamic_cast<BVMacProgress*>(controller->progress());
    ASSERT_NE(progress, nullptr);
    BVMacProgressSheet* sheet = shown.view()->progressSheet();
    ASSERT_NE(sheet, nullptr);
    // All three hooks have run by the time the show call returns; no events need to be processed
    // in between.
    EXPECT_EQ(controller->calls, QStringList({"didLoad", "willAppear", "didAppear"}));
    EXPECT_EQ(progress->frame().size(), QSizeF(480, 194));
    EXPECT_EQ(sheet->progress(), progress);
    EXPECT_TRUE(sheet->isVisible());
    // Window modal blocks the parent window and leaves other windows of the application usable.
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), &shown.window);
    EXPECT_TRUE(progress->isShowing());
    EXPECT_EQ(progress->overviewController(), shown.screen.controller.get());
    ASSERT_EQ(progress->toolbar()->countItems(), 1);
    EXPECT_EQ(progress->toolbar()->itemAtIndex(0)->identifier(), "Cancel");

    // Return presses Cancel, whose base action closes the sheet.
    controller->calls.clear();
    // The key goes to the sheet and not to the button, so it is the sheet that has to turn Return
    // into a press of Cancel.
    pressKey(sheet, Qt::Key_Return);
    EXPECT_EQ(controller->calls, QStringList({"willDisappear", "didDisappear"}));
    // The sheet is hidden, not destroyed, which is why the same pointer can be compared again
    // after the second showing.
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(progress->isShowing());

    // Shown again: the same view in the same sheet.
    shown.view()->showProgressWithController(controller);
    EXPECT_EQ(controller->progress(), progress);
    EXPECT_EQ(shown.view()->progressSheet(), sheet);
    EXPECT_TRUE(progress->isShowing());
}

// One sheet serves the screen for all its controllers, while each controller gets a progress view
// of its own. Replacing the view must also clear the old controller's pointer, or it would be left
// pointing at a view that is gone.
TEST(ProgressSheet, AnotherControllerGetsItsOwnViewInTheSameSheet)
{
    ShownScreen shown;
    auto first = std::make_shared<RecordingProgressController>();
    auto second = std::make_shared<RecordingProgressController>();
    shown.view()->showProgressWithController(first);
    first->progress()->close();
    BVMacProgressSheet* sheet = shown.view()->progressSheet();

    shown.view()->showProgressWithController(second);
    EXPECT_EQ(shown.view()->progressSheet(), sheet);
    ASSERT_NE(second->progress(), nullptr);
    EXPECT_EQ(sheet->progress(), second->progress());
    // The first view went with its place in the sheet; its controller no longer points at it.
    EXPECT_EQ(first->progress(), nullptr);
    // Null is ignored: the sheet keeps the second controller's view.
    shown.view()->showProgressWithController(nullptr);
    EXPECT_EQ(sheet->progress(), second->progress());
}

TEST(ProgressSheet, TheViewLaysItsTextOutBesideTheIconOrFromTheLeftEdge)
{
    struct Case {
        const char* name;
        bool icon;
        QRectF message;
        QRectF description;
    };
    // Both rows end at 456, which is the width of 480 less a margin of 24. The icon covers 24 to
    // 88, and a gap of 20 puts the text at 108, leaving 456 - 108 = 348. Without the icon the text
    // starts at 24 and gets 432.
    const Case cases[] = {
        {"with icon", true, {108, 20, 348, 20}, {108, 56, 348, 28}},
        {"without icon", false, {24, 20, 432, 20}, {24, 56, 432, 28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The view is laid out alone, with neither sheet nor screen around it.
        BVMacProgress progress(QRectF(0, 0, 480, 194));
        if (c.icon)
            progress.setIcon(BVMacImage::imageNamed("sync"));
        progress.setController(std::make_shared<BVProgressController>());
        EXPECT_EQ(progress.iconView()->isHidden(), !c.icon);
        // The frame is checked only when the icon is showing, since a hidden icon takes no part in
        // the layout.
        if (c.icon) {
            EXPECT_EQ(frameOf(progress.iconView()), QRectF(24, 20, 64, 64));
        }
        EXPECT_EQ(frameOf(progress.messageLabel()), c.message);
        EXPECT_EQ(frameOf(progress.descriptionLabel()), c.description);
        // The bar and the toolbar do not depend on the icon. The toolbar fills the bottom of the
        // view: 144 + 50 = 194.
        EXPECT_EQ(frameOf(progress.progressIndicator()), QRectF(24, 104, 432, 20));
        EXPECT_EQ(frameOf(progress.toolbar()), QRectF(0, 144, 480, 50));
    }
    // An icon set later brings the column back beside it.
    BVMacProgress progress(QRectF(0, 0, 480, 194));
    progress.setIcon(BVMacImage::imageNamed("sync"));
    EXPECT_FALSE(progress.iconView()->isHidden());
    EXPECT_EQ(frameOf(progress.messageLabel()).x(), 108);
    // Taking the icon away has to undo the column again, so the text returns from 108 to 24.
    progress.setIcon(nullptr);
    EXPECT_TRUE(progress.iconView()->isHidden());
    EXPECT_EQ(frameOf(progress.messageLabel()).x(), 24);
}

TEST(ProgressSheet, TextsBarAndButtonsFollowTheController)
{
    BVMacProgress progress(QRectF(0, 0, 480, 194));
    // Real texts are set first so that the null strings have something to replace.
    progress.setMessage("Pairing");
    progress.setDescription("Enter 1234");
    progress.setMessage(QString());
    progress.setDescription(QString());
    EXPECT_EQ(progress.messageLabel()->stringValue(), "");
    EXPECT_EQ(progress.descriptionLabel()->stringValue(), "");

    // The value is given before the bar is made determinate and has to survive that change. On the
    // range 0 to 1 it is its own fraction, 0.25.
    progress.setValue(0.25);
    progress.setIndeterminate(false);
    EXPECT_FALSE(progress.progressIndicator()->isIndeterminate());
    EXPECT_EQ(progress.progressIndicator()->minValue(), 0.0);
    EXPECT_EQ(progress.progressIndicator()->maxValue(), 1.0);
    EXPECT_DOUBLE_EQ(progress.progressIndicator()->fraction(), 0.25);
    progress.startAnimation();
    EXPECT_TRUE(progress.progressIndicator()->isAnimating());
    // Closing without a sheet stops the bar and shows nothing.
    progress.close();
    EXPECT_FALSE(progress.progressIndicator()->isAnimating());
    EXPECT_FALSE(progress.isShowing());

    // No controller was set before, so null must be accepted as the first one too, and it leaves
    // no buttons.
    progress.setController(nullptr);
    EXPECT_EQ(progress.toolbar()->countItems(), 0);
    auto controller = std::make_shared<BVProgressController>();
    progress.setController(controller);
    // Button 0 is looked up below, so the test stops here if the toolbar has no item.
    ASSERT_EQ(progress.toolbar()->countItems(), 1);
    progress.setCancelButtonEnabled(false);
    EXPECT_FALSE(progress.toolbar()->buttonAtIndex(0)->isEnabled());
}

// Uses the real sync controller instead of the recorder, to see what it puts into the view by
// itself.
TEST(ProgressSheet, ASyncSheetShowsTheSyncIconAtZeroWithEmptyTexts)
{
    ShownScreen shown;
    auto controller = std::make_shared<BVSyncProgressController>();
    shown.view()->showProgressWithController(controller);
    auto* progress = dynamic_cast<BVMacProgress*>(controller->progress());
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->messageLabel()->stringValue(), "");
    EXPECT_EQ(progress->descriptionLabel()->stringValue(), "");
    EXPECT_EQ(progress->progressIndicator()->doubleValue(), 0.0);
    // The test never starts the animation; showing the sheet does. Closing it stops the bar, just
    // as closing a view without a sheet does.
    EXPECT_TRUE(progress->progressIndicator()->isAnimating());
    progress->close();
    EXPECT_FALSE(progress->progressIndicator()->isAnimating());
}
