// What a tool's screen opens when its controller asks: a form in a sheet over the window, in
// the info panel or in the quick-entry panel, and the confirmation and notice alerts with the
// answers the controller hears.
#include "DetailFixture.h"
#include "OverviewFixture.h"

#include "platform/Alert.h"
#include "screens/BVMacDetailPanel.h"
#include "screens/BVMacDetailSheet.h"
#include "screens/BVMacPanelManager.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Sends the press straight to the given widget, whether or not it has the focus, and returns after
// it was handled.
void pressKeyOn(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// A form model that also notes the view's hooks, and whether the form's gate was open while the
// form was being built from it.
class HookedFormModel : public RecordingFormModel {
public:
    HookedFormModel()
        : RecordingFormModel({{{"Subject", "Milk"}, {"Notes", "", BVEditorMultiLineText}}})
    {
    }
    void detailDidLoad() override { calls << "didLoad"; }
    void detailWillAppear() override { calls << "willAppear"; }
    void detailDidAppear() override { calls << "didAppear"; }
    // The form asks for the number of sections while it is being built, which makes this the place
    // to look at the gate. Nothing is noted while the model has no BVMacDetail, so tests first
    // check that the list is not empty or has grown.
    int64_t countSections() override
    {
        if (auto* view = dynamic_cast<BVMacDetail*>(detail()))
            gateWhileBuilding << view->valueChangedActionsEnabled();
        return RecordingFormModel::countSections();
    }
    QList<bool> gateWhileBuilding;
};

// Puts the recording screen into a shown window and makes that window the panel manager's main
// window. The tests ask the view to open something, then look at the sheet, panel or alert and at
// the calls the fakes noted.
class OverviewSheets : public ::testing::Test {
protected:
    OverviewSheets() : window(QSizeF(800, 600))
    {
        screen.showIn(window);
        window.show();
        BVMacPanelManager::setMainWindow(&window);
    }
    // Runs before the members are destroyed, so the panel manager is reset while the main window
    // it was given still exists.
    ~OverviewSheets() override { BVMacPanelManager::reset(); }

    BVMacTabularOverview* view() const { return screen.shown(); }
    static BVMacDetail* detailOf(const BVDetailController& model)
    {
        return dynamic_cast<BVMacDetail*>(model.detail());
    }
    // The alert open on the window; null when none is.
    platform::Alert* openAlert() const
    {
        // An answered alert can remain a child of the window until the event loop has run, so
        // hidden ones are passed over.
        for (auto* alert : window.findChildren<platform::Alert*>())
            if (alert->isVisible())
                return alert;
        return nullptr;
    }
    QStringList answers() const { return screen.calls.filter("confirmationSheet"); }

    OverviewScreen screen;
    // Declared after the screen and so destroyed before it: the window takes the view along while
    // the delegate and the list of calls are still there.
    platform::Window window;
};

} // namespace

TEST_F(OverviewSheets, AFormSheetFocusesTheFirstFieldAndReturnPressesOk)
{
    auto model = std::make_shared<HookedFormModel>();
    view()->showDetailWithController(model);

    BVMacDetail* detail = detailOf(*model);
    BVMacDetailSheet* sheet = view()->detailSheet();
    ASSERT_TRUE(detail && sheet);
    // The hooks run once each and in this order; the later check skips exactly these three
    // entries.
    EXPECT_EQ(model->calls, QStringList({"didLoad", "willAppear", "didAppear"}));
    EXPECT_EQ(detail->frame().size(), QSizeF(480, 480));
    EXPECT_EQ(sheet->detail(), detail);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_EQ(detail->overviewController(), screen.controller.get());
    EXPECT_EQ(detail->window(), sheet);
    // An empty list would contain no open gate either, so without this check the next one could
    // pass with nothing noted.
    ASSERT_FALSE(model->gateWhileBuilding.isEmpty());
    EXPECT_FALSE(model->gateWhileBuilding.contains(true));
    EXPECT_TRUE(detail->valueChangedActionsEnabled());
    ASSERT_NE(detail->form()->firstResponder(), nullptr);
    EXPECT_EQ(sheet->firstResponder(), detail->form()->firstResponder());
    EXPECT_EQ(sheet->defaultButton(), detail->toolbar()->defaultToolbarButton());
    EXPECT_EQ(detail->titleBar()->frame().height(), 44) << "a sheet shows the form's title";

    // Return in the name reports it and presses OK.
    typeText(sheet, "Milk and eggs");
    pressKey(sheet, Qt::Key_Return, "\r");
    // The typed text takes the place of "Milk" instead of following it. The change has to be
    // reported before "ok", so that the model holds the new name by the time it acts on OK.
    EXPECT_EQ(model->calls.mid(3), QStringList({"changed 0,0 Milk and eggs", "ok"}));

    // A second sheet is a new one with a new form; the old form's sheet goes.
    view()->showDetailWithController(model, QSizeF(400, 300));
    EXPECT_NE(view()->detailSheet(), sheet);
    EXPECT_NE(detailOf(*model), detail);
    EXPECT_EQ(detailOf(*model)->frame().size(), QSizeF(400, 300));
}

// A sheet shrinks to its rows only if the caller named no size and no row is multi-line text,
// which can use the extra height. In the other cases the sheet keeps the size asked for, or 480 x
// 480.
TEST_F(OverviewSheets, AFormWithoutAGrowingRowGetsASheetNoTallerThanItsRows)
{
    struct Case {
        const char* form;
        QList<QList<FormField>> sections;
        QSizeF asked; // empty: the standard size
        bool fitted;
    };
    const QList<Case> cases = {
        {"one name", {{{"Name", ""}}}, {}, true},
        {"name and pop-up in two sections", {{{"Name", ""}}, {{"Indicator", ""}}}, {}, true},
        {"with notes", {{{"Name", ""}, {"Notes", "", BVEditorMultiLineText}}}, {}, false},
        {"a size the caller chose", {{{"Name", ""}}}, QSizeF(400, 300), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        auto model = std::make_shared<RecordingFormModel>(c.sections);
        // An empty size stands for a call without the argument, so the default of the method
        // itself is tested and not a size passed in from here.
        if (c.asked.isEmpty())
            view()->showDetailWithController(model);
        else
            view()->showDetailWithController(model, c.asked);
        BVMacDetail* detail = detailOf(*model);
        BVMacDetailSheet* sheet = view()->detailSheet();
        ASSERT_TRUE(detail && sheet);
        const QSizeF asked = c.asked.isEmpty() ? QSizeF(480, 480) : c.asked;
        // Lays out the form and its parent at once, parent first, so that the frames read below
        // are current.
        detail->applyLayout();
        detail->form()->applyLayout();
        if (!c.fitted) {
            EXPECT_EQ(sheet->size(), asked.toSize());
        } else {
            EXPECT_EQ(sheet->width(), 480);
            EXPECT_LT(sheet->height(), 200);
            // Every row and both buttons are inside the sheet, the bar right below the rows.
            const QRectF form = detail->form()->frame();
            // The two checks together allow the form's height to differ from its fitting height by
            // one at most, which leaves room for rounding to whole pixels.
            EXPECT_LE(form.height(), detail->form()->fittingHeight() + 1);
            EXPECT_GE(form.height(), detail->form()->fittingHeight() - 1);
            const QRectF bar = detail->toolbar()->frame();
            EXPECT_NEAR(bar.top(), form.bottom(), 12);
            EXPECT_LE(bar.bottom(), sheet->height());
            EXPECT_GT(bar.height(), 0);
        }
        // Ends this sheet so that the next case does not open over it.
        sheet->endSheet();
    }
}

// Escape closes the sheet by itself and does not pass through the Cancel button, so a model that
// tidies up in its cancel method hears nothing here.
TEST_F(OverviewSheets, EscapeInTheSheetClosesItWithoutCancel)
{
    auto model = std::make_shared<HookedFormModel>();
    view()->showDetailWithController(model);
    BVMacDetailSheet* sheet = view()->detailSheet();
    pressKey(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(model->calls.contains("cancel"));
}

// Unlike a sheet, the panel keeps the form of a model that is shown again and fills it anew. The
// gate must be closed meanwhile, or setting the fields would reach the model as edits by a person.
TEST_F(OverviewSheets, TheInfoPanelReusesTheFormWithItsGateClosedWhileRefilled)
{
    auto model = std::make_shared<HookedFormModel>();
    view()->showDetailInfoWithController(model);
    BVMacDetail* detail = detailOf(*model);
    // Remembers how often the form had asked for its sections, so that the second showing can be
    // seen to build it again even though the view is the same.
    const qsizetype builds = model->gateWhileBuilding.size();
    BVMacDetailPanel* panel = BVMacPanelManager::infoPanel();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(view()->detailInfoIsVisible());
    EXPECT_EQ(panel->detail(), detail);
    EXPECT_EQ(panel->contentView(), detail);
    EXPECT_EQ(detail->frame().size(), QSizeF(350, 460));
    EXPECT_EQ(panel->size(), QSize(350, 460));
    EXPECT_EQ(detail->titleBar()->frame().height(), 0) << "the panel shows the title";
    EXPECT_EQ(panel->title(), "New Task");
    EXPECT_EQ(detail->toolbar()->countItems(), 0) << "no OK and Cancel in the info panel";
    EXPECT_TRUE(detail->valueChangedActionsEnabled());
    EXPECT_TRUE(model->calls.isEmpty()) << "the panel runs none of the sheet's hooks";

    // Shown again for another object: the same form, refilled with the gate closed.
    model->sections[0][0].value = QStringLiteral("Bread");
    view()->showDetailInfoWithController(model);
    EXPECT_EQ(detailOf(*model), detail);
    EXPECT_GT(model->gateWhileBuilding.size(), builds) << "the form was built again";
    EXPECT_FALSE(model->gateWhileBuilding.contains(true));
    EXPECT_TRUE(detail->valueChangedActionsEnabled());
    EXPECT_TRUE(model->calls.filter("changed").isEmpty()) << "refilling reports no edit";
    EXPECT_EQ(controlOf<platform::TextField>(*detail, 0, 0)->stringValue(), "Bread");

    // Another form takes the panel; the first one's view goes and its model shows none.
    auto other = std::make_shared<HookedFormModel>();
    // A different model does not reuse the form. The first model must lose its link to the view,
    // or it would go on pointing at a form that is gone.
    view()->showDetailInfoWithController(other);
    EXPECT_EQ(panel->detail(), detailOf(*other));
    EXPECT_EQ(model->detail(), nullptr);

    BVMacPanelManager::hideInfoPanel();
    EXPECT_FALSE(view()->detailInfoIsVisible());
}

// Here the same model gets a new form on every showing, in contrast to the info panel, and the
// focus and the default button have to be set up on the panel.
TEST_F(OverviewSheets, QuickEntryAlwaysMakesANewFormInTheFloatingPanel)
{
    auto model = std::make_shared<HookedFormModel>();
    view()->showQuickEntryWithController(model);
    BVMacDetail* first = detailOf(*model);
    BVMacDetailPanel* panel = BVMacPanelManager::quickEntryPanel();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(view()->quickEntryIsVisible());
    EXPECT_TRUE(panel->hudStyle());
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(
        BVMacPanelManager::infoPanel()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(first->frame().size(), QSizeF(421, 285));
    EXPECT_EQ(panel->defaultButton(), first->toolbar()->defaultToolbarButton());
    ASSERT_NE(first->form()->firstResponder(), nullptr);
    EXPECT_EQ(panel->firstResponder(), first->form()->firstResponder());
    EXPECT_EQ(first->toolbar()->countItems(), 2) << "Cancel and OK";

    // A QPointer turns null when its object is deleted, which is how the end of the old form can
    // be seen without touching it.
    const QPointer<BVMacDetail> old = first;
    view()->showQuickEntryWithController(model);
    EXPECT_NE(detailOf(*model), first);
    EXPECT_EQ(detailOf(*model)->frame().size(), QSizeF(421, 285));
    EXPECT_EQ(panel->detail(), detailOf(*model));
    EXPECT_TRUE(old.isNull()) << "the panel's previous form goes";
}

TEST_F(OverviewSheets, ConfirmationAnswersReachTheControllerWithTheSheetIdentifier)
{
    struct Case {
        const char* name;
        std::function<void(platform::Alert&)> answer;
        int64_t button;
    };
    // Each button is answered by mouse and by key. The default one and Return report 1, the
    // alternate one and Escape report 0.
    const Case cases[] = {
        {"default button", [](platform::Alert& a) { a.defaultAlertButton()->click(); }, 1},
        {"Return", [](platform::Alert& a) { pressKeyOn(&a, Qt::Key_Return); }, 1},
        {"alternate button", [](platform::Alert& a) { a.alternateAlertButton()->click(); }, 0},
        {"Escape", [](platform::Alert& a) { pressKeyOn(&a, Qt::Key_Escape); }, 0},
    };
    for (const Case& c : cases) {
        // Forgets the answer of the case before, so that answers() can be compared with a list of
        // exactly one entry.
        screen.calls.clear();
        view()->showConfirmationSheet(8, "Delete all completed tasks?", "They cannot come back.",
                                      "Delete", "Cancel");
        platform::Alert* alert = openAlert();
        ASSERT_NE(alert, nullptr) << c.name;
        // A missing identifier reads as -1 and fails the comparison, where reading an empty
        // optional directly would end the test with an exception or worse.
        EXPECT_EQ(view()->confirmationSheetIdentifier().value_or(-1), 8);
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        EXPECT_EQ(alert->text(), "Delete all completed tasks?");
        EXPECT_EQ(alert->informativeText(), "They cannot come back.");
        EXPECT_EQ(alert->defaultAlertButton()->text(), "Delete");
        EXPECT_EQ(alert->alternateAlertButton()->text(), "Cancel");
        EXPECT_TRUE(answers().isEmpty()) << c.name << ": nothing before the answer";
        c.answer(*alert);
        EXPECT_EQ(answers(), QStringList({QStringLiteral("confirmationSheet 8 %1").arg(c.button)}))
            << c.name;
        // The alert goes only once events have run. Waiting for it keeps openAlert() in the next
        // case from finding this one.
        EXPECT_TRUE(runEventLoopUntil([&] { return !openAlert(); })) << c.name;
    }
}

// The alert stays open while its controller goes away, as when a person changes tools before
// answering.
TEST_F(OverviewSheets, AnAnswerAfterTheControllerWentReachesNobody)
{
    view()->showConfirmationSheet(3, "Empty the trash?", "", "Empty", "Cancel");
    platform::Alert* alert = openAlert();
    ASSERT_NE(alert, nullptr);
    view()->setController(nullptr);
    std::weak_ptr<RecordingOverviewController> weak = screen.controller;
    screen.controller.reset();
    // Proves that the view and the open alert hold no reference of their own; otherwise the click
    // below would still find a living controller and test nothing.
    ASSERT_TRUE(weak.expired());
    alert->defaultAlertButton()->click();
    // The list of calls belongs to the screen and not to the controller, so it can still be read.
    EXPECT_TRUE(answers().isEmpty());
}

TEST_F(OverviewSheets, AnInformationSheetHasOneButtonAndCallsNothing)
{
    view()->showInfoSheetWithTitle("Task not added", "The name is missing.", "OK");
    platform::Alert* alert = openAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->alternateAlertButton(), nullptr);
    // There is no alternate button to stand for Escape, yet the key must still dismiss the notice.
    pressKeyOn(alert, Qt::Key_Escape);
    EXPECT_TRUE(runEventLoopUntil([&] { return !openAlert(); }));
    // Looks at all calls and not just the confirmation answers: closing a notice must not reach
    // the controller or the delegate in any way.
    EXPECT_TRUE(screen.calls.isEmpty()) << qPrintable(screen.calls.join('\n'));
}

TEST_F(OverviewSheets, NullControllersAreIgnored)
{
    view()->showDetailWithController(nullptr);
    view()->showDetailInfoWithController(nullptr);
    view()->showQuickEntryWithController(nullptr);
    view()->showProgressWithController(nullptr);
    EXPECT_EQ(view()->detailSheet(), nullptr);
    EXPECT_FALSE(view()->detailInfoIsVisible());
    EXPECT_FALSE(view()->quickEntryIsVisible());
    EXPECT_EQ(view()->progressSheet(), nullptr);
    // Beyond the missing sheets and panels, no window at all may have been opened as a child of
    // the main one.
    EXPECT_TRUE(window.findChildren<platform::Window*>().isEmpty());
}

TEST(PanelManager, PanelsOpenCentredAcrossAndAThirdDownTheMainWindow)
{
    struct Case {
        QRect window;
        QSize panel;
        QPoint expected;
    };
    // First case: x is 100 + (960 - 360) / 2 = 400 and y is 50 + (600 - 480) / 3 = 90. In the
    // second, (960 - 421) / 2 = 269.5 is rounded to 270. An empty window has width and height 0,
    // which gives -360 / 2 = -180 and -480 / 3 = -160.
    const Case cases[] = {
        {QRect(100, 50, 960, 600), QSize(360, 480), QPoint(400, 90)},
        {QRect(0, 0, 960, 600), QSize(421, 285), QPoint(270, 105)},
        // Without a main window: around the screen's origin.
        {QRect(), QSize(360, 480), QPoint(-180, -160)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BVMacPanelManager::placement(c.window, c.panel), c.expected)
            << c.window.x() << "," << c.window.y();
}

// A frame on one of the screens keeps its position. One that lies on none is centred in the
// primary screen's free area, which can be smaller than the screen and need not start at (0, 0).
TEST(PanelManager, APanelOnNoScreenShowsInTheMiddleOfThePrimaryScreensFreeArea)
{
    struct Case {
        const char* name;
        QRect frame;
        QList<QRect> screens;
        QRect primaryArea;
        QPoint expected;
    };
    const QSize panel(421, 307);
    const QList<QRect> one = {QRect(0, 0, 1280, 1024)};
    // The primary screen right of another, with a panel along its top.
    const QList<QRect> two = {QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)};
    // Second case: (1280 - 421) / 2 = 429.5 gives 430 and (1000 - 307) / 2 = 346.5 gives 347,
    // using the free height of 1000 and not the full 1024. In the last, 749.5 and 370.5 become 750
    // and 371 and are added to the area's own corner.
    const Case cases[] = {
        {"on the screen", QRect(QPoint(100, 200), panel), one, QRect(0, 0, 1280, 1024),
         QPoint(100, 200)},
        {"off every screen", QRect(QPoint(-5000, -5000), panel), one, QRect(0, 0, 1280, 1000),
         QPoint(430, 347)},
        {"on the second screen", QRect(QPoint(1500, 300), panel), two,
         QRect(1280, 0, 1920, 1080), QPoint(1500, 300)},
        {"off, primary at (1280, 0)", QRect(QPoint(4000, 0), panel), two,
         QRect(1280, 32, 1920, 1048), QPoint(1280 + 750, 32 + 371)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BVMacPanelManager::shownPlacement(c.frame, c.screens, c.primaryArea),
                  c.expected)
            << c.name;
}

TEST(PanelManager, AQuickEntryPanelLeftOffEveryScreenComesBackToTheMiddle)
{
    BVMacDetailPanel* panel = BVMacPanelManager::quickEntryPanel();
    // The position is set while the panel is hidden; showing it is what has to bring it back.
    panel->move(-5000, -5000);
    BVMacPanelManager::showQuickEntryPanel();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The expected place is worked out from the screen the test runs on, so no screen size is
    // assumed. std::lround rounds halves away from zero, as in the worked cases above.
    EXPECT_EQ(panel->pos(),
              QPoint(area.x() + int(std::lround((area.width() - panel->width()) * 0.5)),
                     area.y() + int(std::lround((area.height() - panel->height()) * 0.5))));
    EXPECT_TRUE(BVMacPanelManager::quickEntryPanelIsVisible());
    BVMacPanelManager::hideQuickEntryPanel();
    EXPECT_FALSE(BVMacPanelManager::quickEntryPanelIsVisible());
    // This test has no fixture to reset the shared panels, so it does so itself and leaves no
    // moved panel to the next one.
    BVMacPanelManager::reset();
}
