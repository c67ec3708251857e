// The detail editor over a form model: what each control reports, the title and the Cancel / OK
// bar in each host, Return and Escape, the gate, reloads, error sheets and the panels.
#include "DetailFixture.h"
#include "LogCapture.h"
#include "gui/MouseEvents.h"

#include "detail/BVMacChoiceButton.h"
#include "detail/BVMacDateAndTimeField.h"
#include "detail/BVMacTimeField.h"
#include "platform/CheckBox.h"
#include "platform/RadioMatrix.h"
#include "screens/BVMacDetailPanel.h"
#include "screens/BVMacDetailSheet.h"
#include "detail/BVMacCalendarChoosers.h"
#include "toolkit/BVMacDateField.h"
#include "toolkit/BVMacDateOnlyField.h"
#include "toolkit/BVMacMenuFactory.h"
#include "toolkit/BVMacSecureTextField.h"

#include <QGuiApplication>
#include <QAbstractButton>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

// Puts the detail editor in a sheet, a panel or a plain window and works it as a person would,
// with clicks, typed text and keys. What the editor tells its model ends up, in order, in the
// model's list of calls, and most checks compare that whole list, so a missing, repeated or
// misplaced report fails. An edit is reported when a control sends its action or its editing ends;
// leaving a panel flushes what is still unsent. Reports get through only while the gate is open,
// which the Hosted helper sees to after it has loaded the model and set the focus.
std::shared_ptr<EXChoiceList> projects()
{
    auto list = std::make_shared<EXChoiceList>();
    list->addItemWithTitle("Miscellaneous", QStringLiteral("1"));
    // The section becomes a submenu in the pop-up, which puts Kitchen at index path 1, 1. Its tag
    // "22" is what the model gets, not its title.
    auto garden = list->addSectionWithTitle("Garden");
    garden->addItemWithTitle("Hedge", QStringLiteral("21"));
    garden->addItemWithTitle("Kitchen", QStringLiteral("22"));
    return list;
}

// A model with one field of each kind that can be worked without a date.
std::shared_ptr<RecordingFormModel> taskForm()
{
    // Tests reach these rows by position and one of them counts all six, so a row that is added or
    // moved changes the indexes and that count.
    return std::make_shared<RecordingFormModel>(QList<QList<FormField>> {
        {{"Title", QVariant()},
         {"Notes", "Call Bob", BVEditorMultiLineText},
         {"Project", "1", BVEditorPopUpChoice, 0, projects()}},
        {{"Priority", 11, BVEditorRadioList, 0,
          RecordingFormModel::choiceList({"Low", "Normal", "High", "Top"})},
         {"Flagged", false, BVEditorCheckBox},
         {"Custom", false, BVEditorCustomControl}}});
}

// The date kinds: a day, a due date, a reminder time and a moment, none set.
std::shared_ptr<RecordingFormModel> datesForm()
{
    // Every value starts empty; a test that needs one writes it into the model before the detail
    // loads it.
    return std::make_shared<RecordingFormModel>(QList<QList<FormField>> {
        {{"Start", QVariant(), BVEditorDateOnly},
         {"Due", QVariant(), BVEditorDate},
         {"Remind at", QVariant(), BVEditorTime},
         {"Alarm", QVariant(), BVEditorDateAndTime}}});
}

// A detail of the model in a window of `host`'s kind, shown, gate open.
struct Hosted {
    // The kind of host decides where the title shows and whether there is a Cancel / OK bar.
    enum Kind { Sheet, InfoPanel, QuickEntryPanel, NoHost };

    // The detail is put in its window before it gets its model, so the host is known when the form
    // is filled. The gate opens last, after the values are loaded and the focus is set.
    Hosted(Kind kind, std::shared_ptr<RecordingFormModel> form, QSizeF size = {480, 480})
        : model(std::move(form))
    {
        detail = new BVMacDetail(QRectF(QPointF(0, 0), size));
        model->setDetail(detail);
        switch (kind) {
        case Sheet:
            sheet = std::make_unique<BVMacDetailSheet>(size, detail);
            window = sheet.get();
            break;
        case InfoPanel:
        case QuickEntryPanel:
            panel = std::make_unique<BVMacDetailPanel>(size, kind == QuickEntryPanel);
            // Both panel kinds share one class; the button bar is what the quick entry panel asks
            // for and the info panel does not.
            panel->setWantsButtonBar(kind == QuickEntryPanel);
            // The panel is told of the detail first and shows it second; a test that swaps the
            // detail keeps this order.
            panel->setDetail(detail);
            panel->setContentView(detail);
            window = panel.get();
            break;
        case NoHost:
            plain = std::make_unique<platform::Window>(size);
            plain->setContentView(detail);
            window = plain.get();
            break;
        }
        window->show();
        detail->setController(model);
        detail->setDefaultFirstResponder();
        detail->enableValueChangedActions();
    }

    // Declared first and so destroyed last: the windows go away before this reference to the model
    // does.
    std::shared_ptr<RecordingFormModel> model;
    // A plain pointer that this struct never deletes; the detail is handed to the window, so use
    // it only while the window lives.
    BVMacDetail* detail;
    std::unique_ptr<BVMacDetailSheet> sheet;
    std::unique_ptr<BVMacDetailPanel> panel;
    std::unique_ptr<platform::Window> plain;
    // Points into whichever of the three pointers above was filled. The other two stay null, so a
    // test can check panel to learn what kind of host it has.
    platform::Window* window;
};

void click(platform::View* view, QPointF at = {5, 5})
{
    // The time is kept between calls, so each click is 1000 later than the one before, in later
    // tests too: 2000 first, then 3000.
    static uint64_t time = 1000;
    sendClick(view, at, time += 1000);
}

} // namespace

// Runs one edit per control kind, each in a fresh sheet, and expects exactly one report in the
// form the model takes.
TEST(Detail, EachControlKindReportsTheValueTheModelTakes)
{
    struct Case {
        const char* kind;
        // A function and not a ready model, so that a case builds its form when it runs. The +
        // before the secure text lambda turns it into such a plain function pointer.
        std::shared_ptr<RecordingFormModel> (*form)();
        std::function<void(BVMacDetail&)> edit;
        QString reported;
    } cases[] = {
        {"date-only, typed", datesForm,
         [](BVMacDetail& d) {
             auto* day = controlOf<BVMacDateOnlyField>(d, 0, 0);
             day->setStringValue("Mar 15, 2027");
             day->sendAction();
         },
         "changed 0,0 2027-03-15"},
        {"date, picked in the calendar (the day at 08:00)", datesForm,
         [](BVMacDetail& d) {
             // The picked time of 17:45 must not come through: a due date keeps the day and is put
             // at 08:00.
             controlOf<BVMacDateField>(d, 1, 0)->didChooseDate(
                 nullptr, QDateTime(QDate(2027, 3, 15), QTime(17, 45)));
         },
         "changed 0,1 2027-03-15 08:00"},
        {"time", datesForm,
         [](BVMacDetail& d) {
             // A time without a day is reported on 1970-01-01, so only the clock part of that
             // value has a meaning.
             auto* time = controlOf<BVMacTimeField>(d, 2, 0);
             time->setStringValue("9:30");
             time->sendAction();
         },
         "changed 0,2 1970-01-01 09:30"},
        {"date and time, once both parts are set", datesForm,
         [](BVMacDetail& d) {
             // Two actions are sent but one report is expected, since the day alone does not yet
             // make a moment.
             auto* moment = controlOf<BVMacDateAndTimeField>(d, 3, 0);
             moment->dateOnlyField()->setStringValue("Mar 15, 2027");
             moment->dateOnlyField()->sendAction();
             moment->timeOnlyField()->setStringValue("9:30");
             moment->timeOnlyField()->sendAction();
         },
         "changed 0,3 2027-03-15 09:30"},
        {"secure text",
         +[] {
             return std::make_shared<RecordingFormModel>(
                 QList<QList<FormField>> {{{"Password", QVariant(), BVEditorSecureText}}});
         },
         [](BVMacDetail& d) {
             auto* secure = controlOf<BVMacSecureTextField>(d, 0, 0);
             secure->setStringValue("hunter2");
             secure->sendAction();
         },
         "changed 0,0 hunter2"},
        {"text", taskForm,
         [](BVMacDetail& d) {
             auto* text = controlOf<platform::TextField>(d, 0, 0);
             text->setStringValue("Buy milk");
             text->sendAction();
         },
         "changed 0,0 Buy milk"},
        {"pop-up, an item of a submenu by its tag", taskForm,
         [](BVMacDetail& d) {
             auto* popUp = controlOf<BVMacChoiceButton>(d, 2, 0);
             BVMacMenuFactory::itemForIndexPath(BVIndexPath(1, 1), *popUp->menu())
                 ->performAction();
         },
         "changed 0,2 22"},
        {"radio row", taskForm,
         [](BVMacDetail& d) {
             // Rows are 22 points high, so y = 2 * 22 + 5 = 49 falls in the third one, whose
             // choice has the value 12.
             click(controlOf<platform::RadioMatrix>(d, 0, 1), {5, 22 * 2 + 5});
         },
         "changed 1,0 12"},
        {"check box", taskForm,
         [](BVMacDetail& d) { click(controlOf<platform::CheckBox>(d, 1, 1)); },
         "changed 1,1 YES"},
        {"custom control", taskForm,
         [](BVMacDetail& d) { click(controlOf<platform::CheckBox>(d, 2, 1)); },
         "changed 1,2 custom 1"},
    };
    for (const Case& c : cases) {
        Hosted hosted(Hosted::Sheet, c.form());
        c.edit(*hosted.detail);
        // The full list is compared, so a control that reports twice fails as well.
        EXPECT_EQ(hosted.model->calls, QStringList {c.reported}) << c.kind;
    }
}

// Checks that values coming from the model are never taken for edits, neither at the first load
// nor after a reload, even where a control shows them in another form.
TEST(Detail, DateControlsShowTheModelsValuesAndAFlushSendsNothingUntilAnEdit)
{
    auto model = datesForm();
    const QDateTime moment(QDate(2026, 3, 15), QTime(9, 30));
    // Written before the window is built, so these are the values of the first load. Field 2 stays
    // unset to show its placeholder.
    model->at(0, 0).value = QVariant::fromValue(EXDateOnly(2026, 3, 15));
    model->at(1, 0).value = moment;
    model->at(3, 0).value = moment;
    Hosted hosted(Hosted::InfoPanel, model);
    BVMacDetail& d = *hosted.detail;
    EXPECT_EQ(controlOf<BVMacDateOnlyField>(d, 0, 0)->dateOnlyValue(), EXDateOnly(2026, 3, 15));
    EXPECT_EQ(controlOf<BVMacDateField>(d, 1, 0)->stringValue(), "Sunday, March 15, 2026")
        << "the form's date field writes the full date";
    EXPECT_EQ(controlOf<BVMacTimeField>(d, 2, 0)->placeholderString(), "Remind at");
    EXPECT_EQ(controlOf<BVMacDateAndTimeField>(d, 3, 0)->dateValue(), moment);
    // Called directly, this does what leaving the panel does, the flush included, without a real
    // change of the active window.
    hosted.panel->windowDidResignKey();
    EXPECT_TRUE(hosted.model->calls.isEmpty()) << qPrintable(hosted.model->calls.join('\n'));

    // The model changes every value and makes the fields read-only: shown, nothing reported.
    const QDateTime later(QDate(2026, 4, 1), QTime(18, 0));
    for (int64_t f = 0; f < 4; ++f)
        model->at(f, 0).editable = false;
    model->at(0, 0).value = QVariant();
    model->at(1, 0).value = later;
    model->at(2, 0).value = later;
    model->at(3, 0).value = later;
    d.reloadData();
    EXPECT_EQ(controlOf<BVMacDateOnlyField>(d, 0, 0)->stringValue(), "");
    // The model holds 18:00 but the control shows 08:00 of that day. The flush further down must
    // not report that difference as an edit.
    EXPECT_EQ(controlOf<BVMacDateField>(d, 1, 0)->dateValue(),
              QDateTime(QDate(2026, 4, 1), QTime(8, 0)));
    // The time control keeps the day the model gave, although a typed time is reported on
    // 1970-01-01.
    EXPECT_EQ(controlOf<BVMacTimeField>(d, 2, 0)->timeValue(), later);
    EXPECT_EQ(controlOf<BVMacDateAndTimeField>(d, 3, 0)->dateValue(), later);
    EXPECT_FALSE(controlOf<BVMacDateOnlyField>(d, 0, 0)->isEditable());
    EXPECT_FALSE(controlOf<BVMacDateAndTimeField>(d, 3, 0)->isEditable());
    hosted.panel->windowDidResignKey();
    EXPECT_TRUE(hosted.model->calls.isEmpty()) << qPrintable(hosted.model->calls.join('\n'));
}

// Follows a password through typing, Tab and Return, and checks that it goes to the model alone.
TEST(Detail, APasswordTypedInTheSheetReachesTheModelAndNoLog)
{
    // Created before the window, so that loading the form is captured too.
    LogCapture log;
    Hosted hosted(Hosted::Sheet, std::make_shared<RecordingFormModel>(QList<QList<FormField>> {
                                     {{"Password", QVariant(), BVEditorSecureText},
                                      {"Server", "cloud.example.org"}}}));
    auto* secure = controlOf<BVMacSecureTextField>(*hosted.detail, 0, 0);
    ASSERT_EQ(hosted.window->firstResponder(), secure);
    typeText(hosted.window, "hunter2");
    // The editor holds bullets and not the typed text, so whatever reads the editor directly does
    // not get the password.
    EXPECT_EQ(secure->currentEditor()->toPlainText(), platform::FieldEditor::bullets("hunter2"));
    pressKey(hosted.window, Qt::Key_Tab);
    EXPECT_EQ(hosted.model->calls, QStringList {"changed 0,0 hunter2"});
    ASSERT_TRUE(hosted.window->makeFirstResponder(secure));
    // An edit begins with the whole text selected. End drops the selection and puts the caret
    // last, so the next character is appended and does not replace the password.
    pressKey(hosted.window, Qt::Key_End);
    typeText(hosted.window, "!");
    pressKey(hosted.window, Qt::Key_Return);
    EXPECT_EQ(hosted.model->calls,
              QStringList({"changed 0,0 hunter2", "changed 0,0 hunter2!", "ok"}));
    // Looks for the first letters and not the whole word, so a log line with just a part of the
    // password fails too.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains("hunter")) << qPrintable(line);
}

// A sheet shows title and bar in the detail, a panel takes the title over itself, and a plain
// window gets the title but no bar.
TEST(Detail, TheHostDecidesWhereTheTitleShowsAndWhetherTheBarDoes)
{
    struct Case {
        Hosted::Kind host;
        double titleBarHeight;
        double barHeight;
    } cases[] = {{Hosted::Sheet, 44, 50},
                 {Hosted::InfoPanel, 0, 0},
                 {Hosted::QuickEntryPanel, 0, 50},
                 {Hosted::NoHost, 44, 0}};
    for (const Case& c : cases) {
        Hosted hosted(c.host, taskForm());
        BVMacDetail* detail = hosted.detail;
        EXPECT_DOUBLE_EQ(detail->titleBar()->frame().height(), c.titleBarHeight) << c.host;
        EXPECT_DOUBLE_EQ(detail->toolbar()->frame().height(), c.barHeight) << c.host;
        if (c.titleBarHeight > 0) {
            EXPECT_EQ(detail->titleBar()->titleView()->stringValue(), "New Task");
        }
        // The panel pointer is null for the sheet and the plain window.
        if (hosted.panel) {
            EXPECT_EQ(hosted.panel->title(), "New Task");
        }
        if (c.host == Hosted::QuickEntryPanel) {
            EXPECT_EQ(hosted.panel->titleLabel()->stringValue(), "New Task");
        }
        // The info panel draws no label of its own; its title is the window's.
        if (c.host == Hosted::InfoPanel) {
            EXPECT_EQ(hosted.panel->titleLabel(), nullptr);
        }
        // A bar without height must hold no items either, so no hidden button is left behind.
        EXPECT_EQ(detail->toolbar()->countItems(), c.barHeight > 0 ? 2 : 0) << c.host;
    }
}

// Checks order, size and place of the two buttons, and that both reach the model.
TEST(Detail, TheBarHoldsCancelThenOkRightAligned)
{
    Hosted hosted(Hosted::Sheet, taskForm());
    BVMacDetailToolbar* bar = hosted.detail->toolbar();
    ASSERT_EQ(bar->countItems(), 2);
    EXPECT_EQ(bar->itemAtIndex(0)->identifier(), "Cancel");
    EXPECT_EQ(bar->itemAtIndex(1)->identifier(), "OK");
    BVMacContextToolbarButton* cancel = bar->buttonAtIndex(0);
    BVMacContextToolbarButton* ok = bar->buttonAtIndex(1);
    EXPECT_EQ(cancel->title(), "Cancel");
    EXPECT_EQ(ok->title(), "OK");
    EXPECT_DOUBLE_EQ(cancel->frame().width(), 82);
    EXPECT_DOUBLE_EQ(ok->frame().width(), 82);
    EXPECT_DOUBLE_EQ(ok->frame().right(), bar->frame().width() - 25) << "the sheet's inset";
    // The buttons are laid out from the right edge: OK ends 25 points before it, and Cancel ends
    // 10 points before OK begins.
    EXPECT_DOUBLE_EQ(cancel->frame().right() + 10, ok->frame().x());
    EXPECT_EQ(cancel->type(), BVMacContextToolbarButton::Plain);
    EXPECT_EQ(bar->defaultToolbarButton(), ok);
    // The bar's default button must also be the window's, as that is the one Return presses.
    EXPECT_EQ(hosted.window->defaultButton(), ok);
    // Coordinates grow downwards, so a bottom of 480 is the lower edge of the 480-point detail.
    EXPECT_DOUBLE_EQ(bar->frame().bottom(), 480);

    click(cancel);
    click(ok);
    // Cancel in the bar is passed on to the model, unlike Escape, which closes the host without
    // it.
    EXPECT_EQ(hosted.model->calls, QStringList({"cancel", "ok"}));
    // Other indexes do nothing.
    hosted.detail->didSelectItemWithIndex(bar, 0);
    EXPECT_EQ(hosted.model->calls.size(), 2);
}

TEST(Detail, ReturnInASingleLineFieldReportsTheTextThenPressesOk)
{
    Hosted hosted(Hosted::Sheet, taskForm());
    ASSERT_EQ(hosted.window->firstResponder(), hosted.detail->fieldAtIndex(0, 0)->valueView());
    typeText(hosted.window, "Buy milk");
    pressKey(hosted.window, Qt::Key_Return);
    // The order matters: the model must have the text before it is asked to finish, or OK would
    // act on the old title.
    EXPECT_EQ(hosted.model->calls, QStringList({"changed 0,0 Buy milk", "ok"}));
    EXPECT_FALSE(hosted.sheet->isVisible()) << "OK closes the form";
    // The field's own end of editing does not report the text again.
    hosted.window->makeFirstResponder(nullptr);
    EXPECT_EQ(hosted.model->calls.size(), 2);
}

TEST(Detail, ReturnWhereTheControlDoesNotUseItPressesOk)
{
    // Return in the notes makes a line break (over the text, selected as the edit began); on
    // the check box it presses OK.
    Hosted hosted(Hosted::Sheet, taskForm());
    platform::View* notes = hosted.detail->fieldAtIndex(1, 0)->valueView();
    ASSERT_TRUE(hosted.window->makeFirstResponder(notes));
    pressKey(hosted.window, Qt::Key_Return);
    // The line break is in the editor only; nothing is reported until the edit ends.
    EXPECT_TRUE(hosted.model->calls.isEmpty());
    ASSERT_TRUE(hosted.window->makeFirstResponder(hosted.detail->fieldAtIndex(1, 1)->valueView()));
    // Moving to the check box ended the edit. The break replaced "Call Bob", so it is the whole
    // text.
    EXPECT_EQ(hosted.model->calls, QStringList {"changed 0,1 \n"});
    pressKey(hosted.window, Qt::Key_Return);
    EXPECT_EQ(hosted.model->calls.last(), "ok");
}

// Escape hides the window, logs one line and leaves the list of calls empty, in a sheet and in a
// quick entry panel alike.
TEST(Detail, EscapeClosesTheHostWithoutTheModelsCancel)
{
    for (Hosted::Kind kind : {Hosted::Sheet, Hosted::QuickEntryPanel}) {
        LogCapture log;
        Hosted hosted(kind, taskForm());
        pressKey(hosted.window, Qt::Key_Escape);
        EXPECT_FALSE(hosted.window->isVisible()) << kind;
        EXPECT_TRUE(hosted.model->calls.isEmpty()) << qPrintable(hosted.model->calls.join(','));
        EXPECT_EQ(log.count("ESC"), 1);
    }
}

// The gate drops reports and does not store them, so an edit made while it is closed never reaches
// the model afterwards.
TEST(Detail, EditsWhileTheGateIsClosedAreDropped)
{
    Hosted hosted(Hosted::InfoPanel, taskForm());
    hosted.detail->disableValueChangedActions();
    // The box is ticked on screen although its report is dropped, which is why the click at the
    // end unticks it and reports NO.
    click(controlOf<platform::CheckBox>(*hosted.detail, 1, 1));
    auto* title = controlOf<platform::TextField>(*hosted.detail, 0, 0);
    title->setStringValue("Buy milk");
    title->sendAction();
    EXPECT_TRUE(hosted.model->calls.isEmpty());
    // Not queued: opening the gate sends nothing.
    hosted.detail->enableValueChangedActions();
    // The flush finds nothing to send: the title's dropped text does not count as unsent.
    hosted.detail->form()->triggerUnsentValueChangedActions();
    EXPECT_TRUE(hosted.model->calls.isEmpty());
    click(controlOf<platform::CheckBox>(*hosted.detail, 1, 1));
    EXPECT_EQ(hosted.model->calls, QStringList {"changed 1,1 NO"});
}

// New values, and a title that may no longer be edited, reach the controls without coming back as
// edits.
TEST(Detail, ReloadingWritesTheModelsValuesWithoutReports)
{
    Hosted hosted(Hosted::InfoPanel, taskForm());
    RecordingFormModel& model = *hosted.model;
    model.at(0, 0) = {"Title", "Buy bread", BVEditorText, 0, nullptr, false};
    model.at(2, 0).value = "22";
    // The value 13 belongs to the fourth choice, so row 3 is expected below.
    model.at(0, 1).value = 13;
    model.at(1, 1).value = true;
    model.at(2, 1).value = true;
    hosted.detail->reloadData();

    BVMacDetail& d = *hosted.detail;
    EXPECT_EQ(controlOf<platform::TextField>(d, 0, 0)->stringValue(), "Buy bread");
    EXPECT_FALSE(controlOf<platform::TextField>(d, 0, 0)->isEditable());
    EXPECT_EQ(controlOf<BVMacChoiceButton>(d, 2, 0)->choiceValue(), QVariant("22"));
    EXPECT_EQ(controlOf<platform::RadioMatrix>(d, 0, 1)->selectedRow(), 3);
    EXPECT_EQ(controlOf<platform::CheckBox>(d, 1, 1)->state(), 1);
    // The one call is the model being asked to fill its own custom control, field 2 of section 1.
    // The other controls are written without a call.
    EXPECT_EQ(model.calls, QStringList {"setValue 1,2 true"});
    hosted.detail->form()->triggerUnsentValueChangedActions();
    EXPECT_EQ(model.calls.size(), 1);
}

// Without a model the rows, the buttons and the first responder go away, while the title bar keeps
// the last text it was given.
TEST(Detail, ANullModelEmptiesTheFormAndTheBar)
{
    Hosted hosted(Hosted::Sheet, taskForm());
    hosted.detail->setController(nullptr);
    EXPECT_EQ(hosted.detail->form()->countFields(), 0);
    EXPECT_EQ(hosted.detail->form()->countSections(), 0);
    EXPECT_EQ(hosted.detail->toolbar()->countItems(), 0);
    EXPECT_EQ(hosted.detail->titleBar()->titleView()->stringValue(), "New Task");
    EXPECT_EQ(hosted.detail->form()->firstResponder(), nullptr);
}

TEST(Detail, AnErrorSheetShowsOnTheFormsWindowAndKeepsTheForm)
{
    Hosted hosted(Hosted::Sheet, taskForm());
    // The call returns with the alert still open, so the checks below run while it shows.
    hosted.detail->showErrorSheetWithTitle("No name", "Give the project a name.", "OK");
    auto* alert = hosted.window->findChild<QMessageBox*>();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->text(), "No name");
    EXPECT_EQ(alert->informativeText(), "Give the project a name.");
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), "OK");
    EXPECT_TRUE(hosted.sheet->isVisible());
    EXPECT_EQ(hosted.detail->form()->countFields(), 6);
    alert->buttons().first()->click();
    // The alert is removed some time after the click, so the event loop has to run until the
    // window no longer has it as a child.
    EXPECT_TRUE(runEventLoopUntil([&] { return !hosted.window->findChild<QMessageBox*>(); }));
}

// Uses real window activation, where other tests call windowDidResignKey themselves, to show that
// the two are connected.
TEST(DetailPanel, TextTypedInTheInfoPanelReachesTheModelWhenAnotherWindowBecomesActive)
{
    Hosted hosted(Hosted::InfoPanel, taskForm());
    hosted.window->activateWindow();
    // The window system activates a window in its own time, so the test waits for it before it
    // goes on.
    ASSERT_TRUE(runEventLoopUntil([&] { return hosted.window->isActiveWindow(); }));
    ASSERT_TRUE(hosted.window->makeFirstResponder(hosted.detail->fieldAtIndex(1, 0)->valueView()));
    typeText(hosted.window, "Ring ");

    platform::Window main(QSizeF(300, 200));
    main.show();
    main.activateWindow();
    ASSERT_TRUE(runEventLoopUntil([&] { return !hosted.window->isActiveWindow(); }));
    EXPECT_EQ(hosted.model->calls, QStringList {"changed 0,1 Ring "})
        << "the whole text was selected when the edit began";
}

TEST(DetailPanel, LeavingThePanelReportsOnlyWhatDiffersFromTheLastReport)
{
    // The title was reported when its edit ended; the model keeps it without reloading the row
    // and meanwhile takes another title from elsewhere. Leaving the panel must not send the
    // old edit again.
    Hosted hosted(Hosted::InfoPanel, taskForm());
    auto* title = controlOf<platform::TextField>(*hosted.detail, 0, 0);
    ASSERT_TRUE(hosted.window->makeFirstResponder(title));
    typeText(hosted.window, "Buy bread");
    pressKey(hosted.window, Qt::Key_Tab);
    ASSERT_EQ(hosted.model->calls, QStringList {"changed 0,0 Buy bread"});

    // Two flushes in a row, since a first one that sent nothing could still leave the field marked
    // as unsent.
    for (int focusChange = 0; focusChange < 2; ++focusChange)
        hosted.panel->windowDidResignKey();
    EXPECT_EQ(hosted.model->calls.size(), 1) << qPrintable(hosted.model->calls.join('\n'));

    // A later edit of the same field is reported once, by the flush.
    ASSERT_TRUE(hosted.window->makeFirstResponder(title));
    typeText(hosted.window, "Buy rolls");
    hosted.panel->windowDidResignKey();
    // The flush has already reported this text while the field was being edited, so the end of
    // that edit must not report it again.
    hosted.window->makeFirstResponder(nullptr);
    EXPECT_EQ(hosted.model->calls,
              QStringList({"changed 0,0 Buy bread", "changed 0,0 Buy rolls"}));
}

// A frameless panel has no system title bar, so it puts its own close button and title over the
// detail and moves them along when the detail changes.
TEST(DetailPanel, TheQuickEntryPanelDrawsItsOwnCloseButtonAndTitle)
{
    // Both panels have the same size, so a difference between their forms comes from the panel's
    // kind alone.
    Hosted quickEntry(Hosted::QuickEntryPanel, taskForm(), {421, 285});
    Hosted info(Hosted::InfoPanel, taskForm(), {421, 285});
    BVMacDetailPanel& panel = *quickEntry.panel;

    EXPECT_TRUE(panel.hudStyle());
    EXPECT_TRUE(panel.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(info.panel->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(panel.closeButton()->frame(), QRectF(4, 3, 13, 13));
    // The title leaves 15 points on each side, 15 + 391 + 15 = 421, so centred text sits in the
    // middle of the panel.
    EXPECT_EQ(panel.titleLabel()->frame(), QRectF(15, 3, 391, 13));
    EXPECT_EQ(panel.titleLabel()->alignment(), platform::TextField::Alignment::Center);
    // On top of the detail, so the form leaves them 20 points.
    EXPECT_EQ(panel.closeButton()->superview(), quickEntry.detail);
    EXPECT_DOUBLE_EQ(quickEntry.detail->form()->sectionAtIndex(0)->frame().y()
                         - info.detail->form()->sectionAtIndex(0)->frame().y(),
                     20);

    // A new detail keeps them on top.
    auto* next = new BVMacDetail(QRectF(0, 0, 421, 285));
    panel.setDetail(next);
    panel.setContentView(next);
    EXPECT_EQ(panel.closeButton()->superview(), next);
    // Later subviews are drawn over earlier ones, so the last two places keep the button and the
    // title above the form.
    EXPECT_EQ(next->subviews().mid(next->subviews().size() - 2),
              QList<platform::View*>({panel.closeButton(), panel.titleLabel()}));

    click(panel.closeButton());
    EXPECT_FALSE(panel.isVisible()) << "the close button hides the panel";
}

TEST(DetailPanel, DeactivatingTheApplicationHidesOnlyThePanelsThatAskForIt)
{
    Hosted info(Hosted::InfoPanel, taskForm());
    Hosted quickEntry(Hosted::QuickEntryPanel, taskForm());
    // The info panel keeps the default, which is to hide.
    quickEntry.panel->setHidesOnDeactivate(false);
    // The signal is emitted by hand, so the test does not depend on another application taking the
    // focus.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(info.panel->isVisible());
    EXPECT_TRUE(quickEntry.panel->isVisible());
}

// Samples one pixel of each kind of panel: the plain one is a light grey, the other is darker.
TEST(DetailPanel, ThePanelShowsTheBackgroundOfItsStyle)
{
    Hosted info(Hosted::InfoPanel, taskForm(), {200, 120});
    Hosted quickEntry(Hosted::QuickEntryPanel, taskForm(), {200, 120});
    // The detail is taken away and an empty view put in its place, so that nothing but the panel's
    // background lies under the sampled pixel.
    quickEntry.panel->setDetail(nullptr);
    info.panel->setContentView(new platform::View());
    quickEntry.panel->setContentView(new platform::View());
    const QImage plain = info.panel->grab().toImage();
    const QImage hud = quickEntry.panel->grab().toImage();
    EXPECT_EQ(QColor(plain.pixel(100, 100)), QColor(236, 236, 236));
    EXPECT_NE(QColor(hud.pixel(100, 100)), QColor(236, 236, 236));
    EXPECT_LT(QColor(hud.pixel(100, 100)).lightness(), 236);
}

// Typed text has to be turned into a day or time by either way out of the field: Return in a
// sheet, or a flush while the field is still being edited.
TEST(Detail, ATypedDayOrTimeIsReadOnReturnAndWhenThePanelIsLeft)
{
    const QDateTime reminder(QDate(2026, 3, 15), QTime(9, 30));
    struct Case {
        const char* kind;
        int32_t type;
        QVariant modelValue;
        QString typed, reported;
    } cases[] = {
        {"time", BVEditorTime, reminder, "10:15", "1970-01-01 10:15"},
        {"day", BVEditorDateOnly, QVariant::fromValue(EXDateOnly(2026, 3, 15)), "Mar 16, 2027",
         "2027-03-16"},
        {"date", BVEditorDate, reminder, "Mar 16, 2027", "2027-03-16 08:00"},
    };
    for (const Case& c : cases) {
        {
            Hosted hosted(Hosted::Sheet, std::make_shared<RecordingFormModel>(
                                             QList<QList<FormField>> {{{"At", QVariant(), c.type}}}));
            // The form has one field, which got the focus when the window was built, so typing
            // needs no click.
            typeText(hosted.window, c.typed);
            pressKey(hosted.window, Qt::Key_Return);
            EXPECT_EQ(hosted.model->calls, QStringList({"changed 0,0 " + c.reported, "ok"}))
                << c.kind;
        }
        // A value the model gave is not reported by a flush (a time on its own day, not on
        // 1970-01-01); a typed one is, once.
        Hosted hosted(Hosted::InfoPanel, std::make_shared<RecordingFormModel>(
                                             QList<QList<FormField>> {{{"At", c.modelValue, c.type}}}));
        hosted.panel->windowDidResignKey();
        EXPECT_TRUE(hosted.model->calls.isEmpty()) << c.kind;
        typeText(hosted.window, c.typed);
        // The first call reads and reports the typed text, the second must find nothing new.
        hosted.panel->windowDidResignKey();
        hosted.panel->windowDidResignKey();
        EXPECT_EQ(hosted.model->calls, QStringList {"changed 0,0 " + c.reported}) << c.kind;
    }
}

// A shortened word is read on Return: the field then shows the day itself, has no unread text left
// and closes the calendar that typing had opened.
TEST(Detail, ReturnInADueFieldShowsTheDayItReadAndClosesItsCalendar)
{
    // Without this there is no calendar for the field to open, and the checks of the overlay would
    // have nothing to see.
    BVMacCalendarChoosers::install();
    Hosted hosted(Hosted::InfoPanel, std::make_shared<RecordingFormModel>(
                                         QList<QList<FormField>> {{{"Due", QVariant(), BVEditorDate}}}));
    auto* due = controlOf<BVMacDateField>(*hosted.detail, 0, 0);
    ASSERT_NE(due, nullptr);
    ASSERT_TRUE(hosted.window->makeFirstResponder(due));
    typeText(hosted.window, QStringLiteral("tom"));
    // Remembered now because Return closes the calendar; it is checked with the other results
    // below.
    const bool calendarWasOpen = due->isDateChooserOverlayShown();
    pressKey(hosted.window, Qt::Key_Return);

    const QDateTime tomorrow = BVMacDateField::dateFromCommand(QStringLiteral("tomorrow"));
    // The list must hold an entry before first() is called on it.
    ASSERT_EQ(hosted.model->calls.size(), 1);
    EXPECT_TRUE(hosted.model->calls.first().startsWith(QStringLiteral("changed 0,0 ")
                                                       + tomorrow.toString("yyyy-MM-dd")))
        << qPrintable(hosted.model->calls.join('\n'));
    EXPECT_EQ(due->dateValue(), tomorrow);
    EXPECT_NE(due->stringValue(), QStringLiteral("tom")) << "the typed word stayed";
    EXPECT_FALSE(due->hasUnreadText());
    EXPECT_TRUE(calendarWasOpen);
    EXPECT_FALSE(due->isDateChooserOverlayShown());
    // The instance is shared by the whole program, so it is cleared for the tests that follow.
    BVMacCalendarPopovers::setInstance(nullptr);
}

// A moment made of two fields must join a finished time with a day whose text is still in the
// editor.
TEST(Detail, AMomentWhoseDayIsStillBeingTypedIsReportedWhenThePanelIsLeft)
{
    Hosted hosted(Hosted::InfoPanel, std::make_shared<RecordingFormModel>(QList<QList<FormField>> {
                                         {{"Alarm", QVariant(), BVEditorDateAndTime}}}));
    auto* moment = controlOf<BVMacDateAndTimeField>(*hosted.detail, 0, 0);
    // The time first: the moment waits for its day.
    ASSERT_TRUE(hosted.window->makeFirstResponder(moment->timeOnlyField()));
    typeText(hosted.window, "7:45");
    // Leaving the time field ends its edit, but a time without a day is no moment yet, so nothing
    // may be reported.
    ASSERT_TRUE(hosted.window->makeFirstResponder(moment->dateOnlyField()));
    EXPECT_TRUE(hosted.model->calls.isEmpty()) << qPrintable(hosted.model->calls.join('\n'));
    typeText(hosted.window, "Mar 16, 2027");
    // The flush reads the unfinished day and joins it with 7:45. The second call shows that the
    // joined moment is sent once.
    hosted.panel->windowDidResignKey();
    hosted.panel->windowDidResignKey();
    EXPECT_EQ(hosted.model->calls, QStringList {"changed 0,0 2027-03-16 07:45"});
}
