// The rows of a form as a model describes them: sections, tags, heights, the Tab ring, the
// check box's label, empty values and unsupported editors.
#include "DetailFixture.h"
#include "LogCapture.h"

#include "platform/CheckBox.h"
#include "platform/RadioMatrix.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

namespace {

// Builds form models out of nested lists, the outer list holding sections and the inner ones rows,
// hands each model to a detail editor and reads back the rows, frames, tags and controls that
// setController produced. Rows can be read only after that call, since it is what fills the form.
// Layout tests need no window; the Tab test does, because focus and keys belong to one. Tests that
// look at the model's record of calls first open the gate with enableValueChangedActions, so an
// empty record means that nothing was due.
QList<FormField> textFields(int count)
{
    QList<FormField> fields;
    for (int i = 0; i < count; ++i)
        fields.append({QStringLiteral("Field %1").arg(i), QStringLiteral("v%1").arg(i)});
    return fields;
}

} // namespace

TEST(DetailForm, SectionsAreSeparatedAndControlsTaggedByFieldAndSection)
{
    // Uneven section lengths make a mix-up of field and section visible: field 2 exists in
    // sections 0 and 2 but not in section 1.
    auto model = std::make_shared<RecordingFormModel>(
        QList<QList<FormField>> {textFields(3), textFields(2), textFields(3)});
    BVMacDetail detail(QRectF(0, 0, 400, 600));
    detail.setController(model);
    BVMacDetailForm* form = detail.form();

    ASSERT_EQ(form->countSections(), 3);
    EXPECT_TRUE(form->sectionAtIndex(0)->separator()->isHidden());
    EXPECT_FALSE(form->sectionAtIndex(1)->separator()->isHidden());
    EXPECT_FALSE(form->sectionAtIndex(2)->separator()->isHidden());
    // The line spans the section: the 400-point detail less 20 points on each side.
    EXPECT_EQ(form->sectionAtIndex(1)->separator()->frame(), QRectF(0, 0, 360, 1));

    // A tag is field * 256 + section, so field 2 of section 2 gets 2 * 256 + 2 = 514.
    const QList<QList<int64_t>> tags = {{0, 256, 512}, {1, 257}, {2, 258, 514}};
    for (int64_t s = 0; s < tags.size(); ++s)
        for (int64_t f = 0; f < tags[s].size(); ++f) {
            BVMacDetailField* row = detail.fieldAtIndex(f, s);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(BVMacDetailForm::tagOfControl(row->valueView()), tags[s][f]);
            EXPECT_EQ(row->superview(), form->sectionAtIndex(s));
        }

    // Look-ups outside the rows answer null.
    EXPECT_EQ(detail.fieldAtIndex(2, 1), nullptr);
    EXPECT_EQ(detail.fieldAtIndex(0, 3), nullptr);
    EXPECT_EQ(detail.fieldAtIndex(-1, 0), nullptr);
    // With one argument the index runs over the rows of all sections. There are 3 + 2 + 3 = 8
    // rows, so 7 is the last valid index and 8 is one past it.
    EXPECT_EQ(form->fieldAtIndex(8), nullptr);
    EXPECT_EQ(form->fieldAtIndex(-1), nullptr);
    EXPECT_EQ(form->sectionAtIndex(3), nullptr);
    // An absent row gives an empty rectangle, so callers get a value to test instead of a null row
    // to look through.
    EXPECT_EQ(detail.valueViewFrameOfField(5, 5), QRectF());
}

// The section takes the part of a tag below 256, so section 255 is the last that can be told apart
// from the next field.
TEST(DetailForm, ASectionIndexThatWouldShareTagsIsRefused)
{
    // Section 256 would tag its first control 256, the tag of field 1 of section 0.
    QList<QList<FormField>> sections;
    // Section 0 gets two fields so that tag 256 is already taken when section 256, the last of the
    // 257, comes up.
    for (int s = 0; s < 257; ++s)
        sections.append(textFields(s == 0 ? 2 : 1));
    auto model = std::make_shared<RecordingFormModel>(sections);
    LogCapture log;
    BVMacDetail detail(QRectF(0, 0, 400, 600));
    detail.setController(model);
    detail.enableValueChangedActions();

    // Just the one section is left out; the 256 before it stay in the form.
    EXPECT_EQ(detail.form()->countSections(), 256);
    EXPECT_EQ(detail.fieldAtIndex(0, 256), nullptr);
    EXPECT_TRUE(log.lines().filter("ERROR: Detail form refuses section 256").size() == 1)
        << qPrintable(log.lines().join('\n'));

    // An edit of field 1 of section 0 reaches that field.
    auto* second = controlOf<platform::TextField>(detail, 1, 0);
    ASSERT_NE(second, nullptr);
    second->setStringValue("edited");
    // Setting the text from code reports nothing by itself; the action stands for the end of a
    // person's edit.
    second->sendAction();
    // The record writes section before field, the reverse of the argument order of fieldAtIndex
    // and controlOf.
    EXPECT_EQ(model->calls, QStringList {"changed 0,1 edited"});
}

// Checks how height is shared out when the rows need less than the form has: the multi-line row
// grows and the others keep their height.
TEST(DetailForm, AMultiLineRowInTheLastSectionTakesAllSpareHeight)
{
    auto model = std::make_shared<RecordingFormModel>(QList<QList<FormField>> {
        textFields(1), {{"Title", "Buy milk"}, {"Notes", QVariant(), BVEditorMultiLineText}}});
    BVMacDetail detail(QRectF(0, 0, 400, 500));
    detail.setController(model);
    BVMacDetailForm* form = detail.form();

    // No host: the detail's own 44-point title bar under its 4-point inset, no button bar; the
    // form takes the rest.
    EXPECT_EQ(form->frame(), QRectF(0, 48, 400, 452));
    // Section 0 needs 10 + 22 + 10 = 42 points. Section 1 needs 71: a 1-point separator, 10 above,
    // two 22-point rows with 6 between them, and 10 below.
    const double used = (10 + 22 + 10) + (1 + 10 + 22 + 6 + 22 + 10);
    BVMacDetailField* notes = detail.fieldAtIndex(1, 1);
    EXPECT_TRUE(notes->flexibleHeight());
    // The spare height is 452 - 113 = 339, so the notes row becomes 22 + 339 = 361 points high.
    EXPECT_DOUBLE_EQ(notes->frame().height(), 22 + (452 - used));
    EXPECT_DOUBLE_EQ(detail.fieldAtIndex(0, 1)->frame().height(), 22);
    EXPECT_EQ(form->sectionAtIndex(0)->frame(), QRectF(20, 0, 360, 42));
    // The growth of the row shows in its section too: 71 + 339 = 410, which is 452 - 42, so the
    // sections fill the form exactly.
    EXPECT_EQ(form->sectionAtIndex(1)->frame(), QRectF(20, 42, 360, 452 - 42));
}

TEST(DetailForm, RowsSplitTheirWidthBetweenLabelAndControl)
{
    // A 360-point row: label (360 - 2) * 0.3 - 5 = 102.4 -> 102, control after a 10-point gap;
    // wide controls are inset 2 points on each side, the pop-up is not.
    auto model = std::make_shared<RecordingFormModel>(QList<QList<FormField>> {
        {{"Title", "Buy milk"},
         {"Status", 11, BVEditorPopUpChoice, 0, RecordingFormModel::choiceList({"A", "B"})}}});
    BVMacDetail detail(QRectF(0, 0, 400, 300));
    detail.setController(model);
    BVMacDetailField* title = detail.fieldAtIndex(0, 0);
    EXPECT_EQ(title->labelView()->frame(), QRectF(0, 2, 102, 18));
    // The control's column starts at 102 + 10 = 112 and is 360 - 112 = 248 wide. The 2-point
    // insets turn that into x 114 and width 244.
    EXPECT_EQ(title->valueView()->frame(), QRectF(114, 0, 244, 22));
    EXPECT_EQ(detail.fieldAtIndex(1, 0)->valueView()->frame(), QRectF(112, 0, 248, 22));
    // The frame is given in the row's own coordinates, the same as the control's frame.
    EXPECT_EQ(detail.valueViewFrameOfField(0, 0), QRectF(114, 0, 244, 22));
    EXPECT_EQ(title->labelView()->stringValue(), "Title");
    EXPECT_EQ(title->labelView()->alignment(), platform::TextField::Alignment::Right);
}

// The model's answer decides first: 0 leaves the height to the form, 1.0 hides the row, and the
// larger answers here are taken as points.
TEST(DetailForm, RowHeightsComeFromTheModel)
{
    const auto four = RecordingFormModel::choiceList({"Low", "Normal", "High", "Top"});
    // With the answer 0, a radio list takes 22 points for each choice, so four give 88, and
    // without choices it falls back to one 22-point row. An answer of 30 wins over the four
    // choices.
    struct Case {
        int32_t type;
        double answer;
        std::shared_ptr<EXChoiceList> choices;
        double height;
        bool hidden;
    } cases[] = {
        {BVEditorRadioList, 0, four, 88, false},
        {BVEditorRadioList, 0, nullptr, 22, false},
        {BVEditorRadioList, 30, four, 30, false},
        {BVEditorText, 0, nullptr, 22, false},
        {BVEditorText, 1.0, nullptr, 0, true},
        {BVEditorText, 40, nullptr, 40, false},
    };
    for (const Case& c : cases) {
        auto model = std::make_shared<RecordingFormModel>(
            QList<QList<FormField>> {{{"Field", QVariant(), c.type, c.answer, c.choices}}});
        BVMacDetail detail(QRectF(0, 0, 400, 300));
        detail.setController(model);
        BVMacDetailField* row = detail.fieldAtIndex(0, 0);
        EXPECT_DOUBLE_EQ(row->rowHeight(), c.height) << c.type << " " << c.answer;
        EXPECT_EQ(row->isHidden(), c.hidden) << c.type << " " << c.answer;
    }
}

// The ring must follow the rows through the sections and close on itself.
TEST(DetailForm, TabFromTheLastControlReachesTheFirst)
{
    auto model = std::make_shared<RecordingFormModel>(QList<QList<FormField>> {
        {{"Title", "Buy milk"},
         {"Priority", 11, BVEditorPopUpChoice, 0, RecordingFormModel::choiceList({"A", "B"})}},
        {{"Flagged", true, BVEditorCheckBox}}});
    platform::Window window(QSizeF(400, 300));
    auto* detail = new BVMacDetail(QRectF(0, 0, 400, 300));
    window.setContentView(detail);
    detail->setController(model);
    window.show();

    QList<platform::View*> visited;
    ASSERT_TRUE(window.makeFirstResponder(detail->form()->firstResponder()));
    // Three controls and four visits: the fourth shows where Tab leads from the last control.
    for (int i = 0; i < 4; ++i) {
        visited.append(window.firstResponder());
        pressKey(&window, Qt::Key_Tab);
    }
    const QList<platform::View*> expected = {detail->fieldAtIndex(0, 0)->valueView(),
                                             detail->fieldAtIndex(1, 0)->valueView(),
                                             detail->fieldAtIndex(0, 1)->valueView(),
                                             detail->fieldAtIndex(0, 0)->valueView()};
    EXPECT_EQ(visited, expected);
}

// The box carries the text itself, so the row's label view stays in place but empty; otherwise the
// text would show twice.
TEST(DetailForm, ACheckBoxRowShowsItsLabelAsTheBoxTitle)
{
    auto model = std::make_shared<RecordingFormModel>(
        QList<QList<FormField>> {{{"Flagged", QVariant(), BVEditorCheckBox},
                                  {"Done", true, BVEditorCheckBox, 0, nullptr, false}}});
    BVMacDetail detail(QRectF(0, 0, 400, 300));
    detail.setController(model);
    BVMacDetailField* row = detail.fieldAtIndex(0, 0);
    EXPECT_EQ(row->labelView()->stringValue(), "");
    auto* box = controlOf<platform::CheckBox>(detail, 0, 0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), "Flagged");
    EXPECT_EQ(box->state(), 0) << "no value is unticked";
    auto* done = controlOf<platform::CheckBox>(detail, 1, 0);
    EXPECT_EQ(done->state(), 1);
    EXPECT_FALSE(done->isEnabled()) << "a field that may not be edited";
}

// A missing text must read as an empty string, and loading it must not count as an edit that still
// has to be sent.
TEST(DetailForm, ANilTextShowsEmptyAndAFlushReportsNothing)
{
    auto model = std::make_shared<RecordingFormModel>(
        QList<QList<FormField>> {{{"Title", QVariant()}, {"Notes", QString(), 2}}});
    BVMacDetail detail(QRectF(0, 0, 400, 300));
    detail.setController(model);
    detail.enableValueChangedActions();
    EXPECT_EQ(controlOf<platform::TextField>(detail, 0, 0)->stringValue(), "");
    // An empty string is expected, not an invalid QVariant; the two do not compare equal.
    EXPECT_EQ(detail.fieldAtIndex(0, 0)->value(), QVariant(QString("")));
    detail.form()->triggerUnsentValueChangedActions();
    EXPECT_TRUE(model->calls.isEmpty()) << qPrintable(model->calls.join('\n'));
}

// No value falls back to the first row, while a value that matches no choice selects nothing, so
// an unknown value is not shown as a real choice.
TEST(DetailForm, ARadioListSelectsTheModelsChoiceOrItsFirstRow)
{
    const auto three = RecordingFormModel::choiceList({"Low", "Normal", "High"});
    struct Case {
        QVariant value;
        int64_t row;
    } cases[] = {{QVariant(), 0}, {12, 2}, {99, -1}};
    for (const Case& c : cases) {
        auto model = std::make_shared<RecordingFormModel>(
            QList<QList<FormField>> {{{"Priority", c.value, BVEditorRadioList, 0, three}}});
        BVMacDetail detail(QRectF(0, 0, 400, 300));
        detail.setController(model);
        auto* matrix = controlOf<platform::RadioMatrix>(detail, 0, 0);
        ASSERT_NE(matrix, nullptr);
        EXPECT_EQ(matrix->cellTitles(), QStringList({"Low", "Normal", "High"}));
        EXPECT_EQ(matrix->selectedRow(), c.row) << c.value.toString().toStdString();
    }
}

// A row whose editor type has no control keeps its place and its label, so the indexes of later
// rows do not shift.
TEST(DetailForm, UnsupportedEditorTypesShowTheLabelAlone)
{
    const QString warning = "WARNING: Encountered unsupported editor type in [BVMacDetailForm "
                            "updateValueForField:]";
    auto model = std::make_shared<RecordingFormModel>(QList<QList<FormField>> {
        {{"Zero", "x", 0}, {"Twelve", "y", 12}, {"Title", "Buy milk"}}});
    // The capture has to exist before the model is set, because the warning is logged during that
    // load.
    LogCapture log;
    BVMacDetail detail(QRectF(0, 0, 400, 300));
    detail.setController(model);
    // Two rows are unsupported, yet one load logs the warning once.
    EXPECT_EQ(log.count(warning), 1);
    EXPECT_EQ(detail.fieldAtIndex(0, 0)->valueView(), nullptr);
    EXPECT_EQ(detail.fieldAtIndex(0, 0)->labelView()->stringValue(), "Zero");
    EXPECT_EQ(detail.fieldAtIndex(1, 0)->valueView(), nullptr);
    // The ring holds the one control.
    EXPECT_EQ(detail.form()->firstResponder(), detail.fieldAtIndex(2, 0)->valueView());
    // With a single control the next one is itself, so Tab has somewhere to go.
    EXPECT_EQ(detail.form()->firstResponder()->nextKeyView(), detail.form()->firstResponder());
    detail.reloadData();
    // The warning is counted per load: the reload adds one more to the first.
    EXPECT_EQ(log.count(warning), 2);
}
