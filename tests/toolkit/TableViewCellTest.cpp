// The table row cell against a recording table: sizing, clicks and keys turned into requests,
// in-place editing of its fields and the keyboard chain between them, and measuring.
#include "QtPrinting.h"
#include "RecordingCellDelegate.h"

#include "platform/FieldEditor.h"
#include "platform/Font.h"
#include "platform/KeyMap.h"
#include "LogCapture.h"
#include "core/Log.h"
#include "platform/Window.h"
#include "toolkit/BVMacDateField.h"
#include "toolkit/BVMacIconDateOnlyField.h"
#include "toolkit/BVMacImageView.h"
#include "toolkit/BVMacTableViewCell.h"
#include "toolkit/BVMacTextField.h"

#include "gui/MouseEvents.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

using platform::Event;
using platform::TextField;

namespace {

// A row with a title and a notes label, both activatable and chained for Tab, and an optional
// accessory view at the right.
class TestCell : public BVMacTableViewCell {
public:
    // The index path (0,3) is what the expected log entries such as "select (0,3) mode 0" repeat,
    // so changing it here changes the expectations of most tests below.
    TestCell()
        : BVMacTableViewCell(BVIndexPath(0, 3))
    {
        title = createLabelView();
        notes = createLabelView();
        // Each label is handled as activatable, which is what lets a double click, Return or Tab
        // turn it from a plain label into an edited field.
        for (BVMacTextField* field : {title, notes}) {
            field->setFont(platform::Font::systemFont(13));
            contentView()->addSubview(field);
            addActivatableField(field);
        }
        title->setStringValue(QStringLiteral("Title"));
        notes->setStringValue(QStringLiteral("Notes"));
        // The link runs from title to notes and stops there. Tab in notes therefore finds no
        // further view and the request leaves the row as "next key view (0,3)".
        title->setNextKeyView(notes);
        setFirstKeyView(title);
        setLastKeyView(notes);
    }
    // The frames are fixed and the given rect is ignored. Both fields end at y = 22 in a row 44
    // high, so a click at (100, 30) hits the row but no field. The frames count from the content
    // view's origin: with an accessory 20 wide the content starts at 22, and the title covers 22
    // to 142 of the cell.
    void layoutContentView(const QRectF&) override
    {
        title->setFrame(QRectF(0, 0, 120, 22));
        notes->setFrame(QRectF(130, 0, 120, 22));
    }
    // The answer -1 stands for no height of its own; the cell then takes the default height passed
    // to sizeForCellWidth.
    double rowHeightForContentWidth(double) override { return askedHeight; }
    // The accessory sits flush with the right edge. In a cell 300 wide with an accessory of 20 it
    // covers 280 to 300, which is why the tests click at (290, 10) to hit it.
    QRectF rectForAccessoryViewWithCellWidth(double width) override
    {
        return QRectF(width - accessoryWidth, 0, accessoryWidth, 20);
    }
    // Returning true claims the key as handled; the characters are kept in order, so a test can
    // tell a key offered here from a request sent to the table.
    bool interpretCommandKey(char16_t c) override
    {
        commandKeys.append(QChar(c));
        return true;
    }
    // The width is stored before the view is attached, so that a layout asking for the accessory's
    // rect from then on gets the new width and not 0.
    void giveAccessory(double width)
    {
        accessoryWidth = width;
        setAccessoryView(new platform::View());
    }

    BVMacTextField* title;
    BVMacTextField* notes;
    // Stays at -1 unless a test sets it, so that the default height applies.
    double askedHeight = -1;
    double accessoryWidth = 0;
    QString commandKeys;
};

// A window holding one 300 x 44 cell owned by a recording table.
struct Row {
    // The delegate is set before the cell enters the window and gets its frame, so the table is in
    // place for whatever the cell asks of it during layout.
    Row()
        : window(QSizeF(320, 60))
    {
        cell = new TestCell();
        cell->setDelegate(&table);
        window.contentView()->addSubview(cell);
        cell->setFrame(QRectF(0, 0, 300, 44));
    }
    // Clicks of one call lie 10 apart in time, close enough to count as repeats: with times = 2
    // the second arrives as a double click. A separate call on the same Row continues from the
    // last timestamp and so counts as a repeat as well.
    void click(const QPointF& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            sendClick(cell, at, timestamp += 10, modifiers);
    }
    // While a field is being edited, the keys must go to the window's field editor; otherwise they
    // go to the window, which passes them to its first responder. The editor can be absent or
    // hidden when nothing is edited, so both are checked. The cast gives the two branches one
    // common type.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QWidget* to = window.fieldEditor(false) && !window.fieldEditor(false)->isHidden()
                          ? static_cast<QWidget*>(window.fieldEditor(false))
                          : &window;
        QApplication::sendEvent(to, &press);
    }
    // Sends one key press per character. The key code is the character's own code, so a lower-case
    // "a" is sent as 0x61 and not as Qt::Key_A (0x41); the text argument carries what is to be
    // inserted.
    void type(const QString& text)
    {
        for (QChar c : text)
            key(c.unicode(), Qt::NoModifier, QString(c));
    }

    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the cell placed in the window has this table as its delegate.
    RecordingCellDelegate table;
    platform::Window window;
    TestCell* cell;
    // Clicks of one row never count as repeats of another row's.
    uint64_t timestamp = nextTimestamp += 100000;
    // Shared by all rows of the test program. The first Row starts at 100000 and the next at
    // 200000, so with steps of 10 a row would need ten thousand clicks to reach the times of the
    // one after it.
    static inline uint64_t nextTimestamp = 0;
};


} // namespace

// A visible accessory takes its width plus 2 points from the left of the content, although the
// accessory itself sits at the right; a hidden one takes nothing. Content widths are whole: 300 -
// 22 = 278. In the last case, cutting 100.9 - 17.5 = 83.4 just once would give 83; the expected 82
// is what 100 - 17.5 = 82.5 gives when cut.
TEST(TableViewCell, SizesItsContentBesideTheAccessoryView)
{
    struct Case {
        double accessory; // 0: none; negative: present but hidden
        double width;
        double contentWidth;
        double offset;
    } cases[] = {{20, 300.7, 278, 22}, {0, 300.7, 300, 0}, {-20, 300.7, 300, 0},
                 {15.5, 100.9, 82, 17.5}};
    for (const Case& c : cases) {
        TestCell cell;
        // The sign of the case's accessory only says whether the view is shown. Its size is the
        // absolute value, so the hidden case has a real 20-point accessory that must be left out
        // of the sums.
        if (c.accessory != 0) {
            cell.giveAccessory(std::abs(c.accessory));
            cell.accessoryView()->setHidden(c.accessory < 0);
        }
        // Starts at a value no case expects, so an offset of 0 shows that the method wrote it.
        double offset = -1;
        EXPECT_EQ(cell.contentWidthForCellWidth(c.width, &offset), c.contentWidth) << c.width;
        EXPECT_EQ(offset, c.offset);
        // Setting the frame has to lay the cell out at once, as the frames of its parts are read
        // straight after.
        cell.setFrame(QRectF(0, 0, c.width, 44));
        EXPECT_EQ(cell.contentView()->frame(), QRectF(c.offset, 0, c.contentWidth, 44));
        // The background keeps the full width with its fraction, 300.7, while the content beside
        // it is cut to 300, so the two must not share one rounded width.
        EXPECT_EQ(cell.backgroundView()->frame(), QRectF(0, 0, c.width, 44));
        if (c.accessory > 0) {
            EXPECT_EQ(cell.accessoryView()->frame(),
                      cell.rectForAccessoryViewWithCellWidth(c.width));
        }
    }
}

// The rules in order of strength: a filtered row has height 0 whatever it asks for, on screen or
// in print; a placeholder has height 0 only in print; any other row gets the height it asks for,
// cut to whole points (60.9 becomes 60), or the default 44 when it asks for -1. The width comes
// back unrounded.
TEST(TableViewCell, RowHeightsForFilteredAndPlaceholderRows)
{
    struct Case {
        double asked;
        bool filtered;
        bool placeholder;
        bool printing;
        double height;
    } cases[] = {
        {-1, false, false, false, 44},  {60.9, false, false, false, 60},
        {60, true, false, false, 0},    {-1, true, false, true, 0},
        {60, false, true, false, 60},   {60, false, true, true, 0},
        {60, false, false, true, 60},
    };
    for (const Case& c : cases) {
        TestCell cell;
        cell.askedHeight = c.asked;
        cell.setFiltered(c.filtered);
        cell.setPlaceholderCell(c.placeholder);
        EXPECT_EQ(cell.sizeForCellWidth(300.5, 44, c.printing), QSizeF(300.5, c.height))
            << c.asked << " filtered " << c.filtered << " placeholder " << c.placeholder
            << " printing " << c.printing;
    }
}

// In a table with single selection the mode is 0 whatever is held. With multiple selection, Shift
// gives 3 and wins over Control, while Control alone depends on the row's present state: 1 when it
// is not selected, 2 when it is.
TEST(TableViewCell, ClickModifiersChooseTheSelectionMode)
{
    struct Case {
        bool multiple;
        Qt::KeyboardModifiers modifiers;
        bool selected;
        int mode;
    } cases[] = {
        {false, Qt::NoModifier, false, 0},       {false, Qt::ShiftModifier, false, 0},
        {false, Qt::ControlModifier, true, 0},   {true, Qt::NoModifier, true, 0},
        {true, Qt::ShiftModifier, false, 3},     {true, Qt::ShiftModifier, true, 3},
        {true, Qt::ControlModifier, false, 1},   {true, Qt::ControlModifier, true, 2},
        {true, Qt::ShiftModifier | Qt::ControlModifier, true, 3},
    };
    for (const Case& c : cases) {
        // A new row per case, so that each click is a first click and not the repeat of the one
        // before.
        Row row;
        row.table.multipleSelections = c.multiple;
        row.cell->setSelected(c.selected);
        row.click(QPointF(100, 30), c.modifiers);
        // The log is compared whole, which also shows that setSelected by itself sends the table
        // no request.
        EXPECT_EQ(row.table.log, QStringList{QStringLiteral("select (0,3) mode %1").arg(c.mode)})
            << "multiple " << c.multiple << " selected " << c.selected;
        EXPECT_EQ(row.window.firstResponder(), row.cell);
    }
}

// The first click of a series selects the row. The second becomes a double click request, or, on
// an activatable field, starts its editing and selects the row again. The third is treated as a
// first click. On the accessory, the second click sends only its own request, with no further
// select.
TEST(TableViewCell, ClicksOnTheRowItsFieldsAndItsAccessory)
{
    struct Case {
        const char* name;
        QPointF at;
        int times;
        QStringList log;
        bool titleEdited;
    } cases[] = {
        {"single", QPointF(100, 30), 1, {QStringLiteral("select (0,3) mode 0")}, false},
        {"triple acts as single",
         QPointF(100, 30),
         3,
         {QStringLiteral("select (0,3) mode 0"), QStringLiteral("double click (0,3)"),
          QStringLiteral("select (0,3) mode 0")},
         false},
        {"double on no field",
         QPointF(100, 30),
         2,
         {QStringLiteral("select (0,3) mode 0"), QStringLiteral("double click (0,3)")},
         false},
        // The content view starts after the accessory's 22 points.
        {"double on the title",
         QPointF(30, 10),
         2,
         {QStringLiteral("select (0,3) mode 0"), QStringLiteral("select (0,3) mode 0")},
         true},
        {"accessory", QPointF(290, 10), 1,
         {QStringLiteral("select (0,3) mode 0"), QStringLiteral("accessory (0,3)")}, false},
        {"accessory double",
         QPointF(290, 10),
         2,
         {QStringLiteral("select (0,3) mode 0"), QStringLiteral("accessory (0,3)"),
          QStringLiteral("accessory double (0,3)")},
         false},
    };
    for (const Case& c : cases) {
        Row row;
        row.cell->giveAccessory(20);
        // The cell got its frame in Row's constructor, before it had an accessory. Laying it out
        // again moves the content to 22 and puts the accessory at 280 to 300, where the cases
        // click.
        row.cell->setNeedsApplyLayout();
        row.click(c.at, Qt::NoModifier, c.times);
        EXPECT_EQ(row.table.log, c.log) << c.name;
        EXPECT_EQ(row.cell->title->isEditable(), c.titleEdited) << c.name;
        EXPECT_EQ(row.window.firstResponder(),
                  c.titleEdited ? static_cast<platform::View*>(row.cell->title) : row.cell)
            << c.name;
    }
}

// The keys go to the cell itself, with no field being edited. Shift with an arrow extends only
// when multiple selection is on and is dropped otherwise. Left and right need the table's support.
// Control with up or down under multiple selection reaches neither the table nor
// interpretCommandKey, whereas Control with a letter does reach interpretCommandKey there. Space
// asks for the accessory even though this cell has none.
TEST(TableViewCell, KeysBecomeRequestsToTheTable)
{
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool multiple;
        bool leftRight;
        QStringList log;
        QString commandKeys;
    } cases[] = {
        {"down", Qt::Key_Down, {}, {}, false, false, {"next cell (0,3)"}, {}},
        {"up", Qt::Key_Up, {}, {}, false, false, {"previous cell (0,3)"}, {}},
        {"shift-down, multiple", Qt::Key_Down, Qt::ShiftModifier, {}, true, false,
         {"next cell (0,3) extending"}, {}},
        {"shift-up, multiple", Qt::Key_Up, Qt::ShiftModifier, {}, true, false,
         {"previous cell (0,3) extending"}, {}},
        {"shift-down, single", Qt::Key_Down, Qt::ShiftModifier, {}, false, false, {}, {}},
        {"left without support", Qt::Key_Left, {}, {}, false, false, {}, {}},
        {"left", Qt::Key_Left, {}, {}, false, true, {"previous section (0,3)"}, {}},
        {"right", Qt::Key_Right, {}, {}, false, true, {"next section (0,3)"}, {}},
        {"move rows down", Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier, {}, false, false,
         {"move rows down"}, {}},
        {"move rows up", Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier, {}, true, false,
         {"move rows up"}, {}},
        {"command-up, multiple", Qt::Key_Up, Qt::ControlModifier, {}, true, false, {}, {}},
        {"command-down, multiple", Qt::Key_Down, Qt::ControlModifier, {}, true, false, {}, {}},
        {"command-key, multiple", Qt::Key_D, Qt::ControlModifier, "\x04", true, false, {}, "\x04"},
        {"command-key, single", Qt::Key_D, Qt::ControlModifier, "\x04", false, false, {}, {}},
        {"backspace", Qt::Key_Backspace, {}, {}, false, false, {"delete (0,3)"}, {}},
        {"delete", Qt::Key_Delete, {}, {}, false, false, {"delete (0,3)"}, {}},
        {"escape", Qt::Key_Escape, {}, {}, false, false, {"exit"}, {}},
        {"command-a", Qt::Key_A, Qt::ControlModifier, "\x01", false, false, {"select all"}, {}},
        {"space", Qt::Key_Space, {}, " ", false, false, {"accessory (0,3)"}, {}},
    };
    for (const Case& c : cases) {
        Row row;
        row.table.multipleSelections = c.multiple;
        row.table.leftRight = c.leftRight;
        // Key presses sent to the window end up at its first responder, so without this step the
        // cell would not receive them.
        ASSERT_TRUE(row.window.makeFirstResponder(row.cell));
        row.key(c.key, c.modifiers, c.text);
        EXPECT_EQ(row.table.log, c.log) << c.name;
        EXPECT_EQ(row.cell->commandKeys, c.commandKeys) << c.name;
    }
}

// The difference shows in the log: a label that Return has to activate first selects the row,
// while a title that is already editable just takes the focus and the table hears nothing.
TEST(TableViewCell, ReturnAndTypingOnTheRowStartEditingItsFirstField)
{
    struct Case {
        bool typing;
        bool titleEditable;
        bool titleFocused;
        QStringList log;
    } cases[] = {
        // Return activates the label (selecting the row alone); typing only focuses the first
        // key view, which a label that is not editable refuses.
        {false, false, true, {"select (0,3) mode 0"}},
        {false, true, true, {}},
        {true, false, false, {}},
        {true, true, true, {}},
    };
    for (const Case& c : cases) {
        Row row;
        row.cell->title->setEditable(c.titleEditable);
        ASSERT_TRUE(row.window.makeFirstResponder(row.cell));
        if (c.typing)
            row.type(QStringLiteral("x"));
        else
            row.key(Qt::Key_Return);
        // When the title refuses the focus, the cell must keep it, so that further keys still
        // reach the row.
        EXPECT_EQ(row.window.firstResponder(),
                  c.titleFocused ? static_cast<platform::View*>(row.cell->title) : row.cell)
            << c.typing << c.titleEditable;
        EXPECT_EQ(row.table.log, c.log);
        // The key itself is not inserted.
        EXPECT_EQ(row.cell->title->stringValue(), QStringLiteral("Title"));
    }
}

// Leaving the row in either direction gives the focus back to the cell before the table moves on.
// Tab onto notes activates it, hence the select entry. Return ends the edit and asks for a new
// row; only a placeholder asks "can insert?" first, and a refusal stops there.
TEST(TableViewCell, KeysInAFieldMoveAlongTheChainOrLeaveTheRow)
{
    struct Case {
        const char* name;
        bool startInNotes;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool placeholder;
        bool canInsert;
        // 0 title, 1 notes, 2 the cell
        int focus;
        QStringList log;
        QString logLine;
    } cases[] = {
        {"tab", false, Qt::Key_Tab, {}, false, true, 1, {"select (0,3) mode 0"}, {}},
        {"tab past the last", true, Qt::Key_Tab, {}, false, true, 2, {"next key view (0,3)"},
         "   NEXT CELL TAB"},
        {"backtab", true, Qt::Key_Backtab, Qt::ShiftModifier, false, true, 0,
         {"select (0,3) mode 0"}, {}},
        {"backtab before the first", false, Qt::Key_Backtab, Qt::ShiftModifier, false, true, 2,
         {"previous key view (0,3)"}, "   PREVIOUS CELL TAB"},
        {"escape", false, Qt::Key_Escape, {}, false, true, 2, {}, {}},
        {"return", false, Qt::Key_Return, {}, false, true, 2, {"insert after (0,3)"}, {}},
        {"return in a placeholder", false, Qt::Key_Return, {}, true, true, 2,
         {"can insert?", "insert after (0,3)"}, {}},
        // Left to the field: the edit has ended already, so nothing more happens.
        {"return in a refused placeholder", false, Qt::Key_Return, {}, true, false, 2,
         {"can insert?"}, {}},
    };
    for (const Case& c : cases) {
        Row row;
        row.cell->setPlaceholderCell(c.placeholder);
        row.table.canInsert = c.canInsert;
        BVMacTextField* start = c.startInNotes ? row.cell->notes : row.cell->title;
        // A label that is not editable refuses the focus. Making it editable directly, instead of
        // by a double click, also keeps the log free of select entries before the key is sent.
        start->setEditable(true);
        ASSERT_TRUE(row.window.makeFirstResponder(start));
        // Created after the focus has moved, so that it holds only the lines logged because of the
        // key.
        LogCapture lines;
        row.key(c.key, c.modifiers);
        // A filtered copy; the table's own log keeps the entries removed here.
        QStringList log = row.table.log;
        // Ending the edit reports the label (it reports at every end) and, for a placeholder,
        // schedules its cancellation; those are checked elsewhere.
        log.removeIf([](const QString& line) {
            return line.startsWith(QLatin1String("changed"))
                   || line.startsWith(QLatin1String("cancel placeholder"));
        });
        EXPECT_EQ(log, c.log) << c.name;
        platform::View* focus = c.focus == 0   ? static_cast<platform::View*>(row.cell->title)
                                : c.focus == 1 ? static_cast<platform::View*>(row.cell->notes)
                                               : row.cell;
        EXPECT_EQ(row.window.firstResponder(), focus) << c.name;
        // Whole lines are compared, so the leading spaces in the expected log lines count.
        EXPECT_EQ(lines.lines().contains(c.logLine), !c.logLine.isEmpty()) << c.name;
        // A field the edit left is no longer editable.
        EXPECT_EQ(start->isEditable(), row.window.firstResponder() == start) << c.name;
    }
}

// Walking the chain must stop after one round. Title already leads to notes, and the link back
// closes the circle; as both are hidden, a walk that only looked for the next visible view would
// go on forever. The expected end is the same as Tab past the last field: the cell has the focus
// and the table is asked for the next key view.
TEST(TableViewCell, AChainThatCyclesWithoutAViewToTakeEndsAtTheCell)
{
    Row row;
    row.cell->notes->setNextKeyView(row.cell->title);
    row.cell->title->setHidden(true);
    row.cell->notes->setHidden(true);
    row.cell->handFirstResponderToFirstKeyView();
    EXPECT_EQ(row.window.firstResponder(), row.cell);
    EXPECT_EQ(row.table.log, QStringList{QStringLiteral("next key view (0,3)")});
}

TEST(TableViewCell, AnEditReportsItsValueAtItsEndAndPlaceholdersScheduleTheirCancellation)
{
    for (bool placeholder : {false, true}) {
        Row row;
        row.cell->setPlaceholderCell(placeholder);
        // Without an accessory the content starts at 0, so (10, 10) lies on the title and the
        // double click starts its editing. The select entries this causes are cleared before the
        // edit itself is checked.
        row.click(QPointF(10, 10), Qt::NoModifier, 2);
        ASSERT_EQ(row.window.firstResponder(), row.cell->title);
        row.table.log.clear();
        // With the old text selected, typing replaces "Title" instead of adding to it. The editor
        // can be used unchecked because the title has just been found to be the first responder.
        row.window.fieldEditor(false)->selectAll();
        row.type(QStringLiteral("Buy milk"));
        // Text the program sets while the label is edited is ignored.
        BVMacTableViewCell::setTextForLabelView(QStringLiteral("From sync"), row.cell->title);
        // Moving the focus to the cell is what ends the edit: the value is reported, the label
        // stops being editable, and a placeholder's cancellation follows. The order matters, since
        // the table must hear of the new value before the cancellation.
        ASSERT_TRUE(row.window.makeFirstResponder(row.cell));
        // Typing grew the label to its text (checked elsewhere).
        row.table.log.removeIf(
            [](const QString& line) { return line.startsWith(QLatin1String("resized")); });
        QStringList expected{QStringLiteral("changed Buy milk")};
        if (placeholder)
            expected.append(QStringLiteral("cancel placeholder (0,3)"));
        EXPECT_EQ(row.table.log, expected);
        EXPECT_EQ(row.cell->title->stringValue(), QStringLiteral("Buy milk"));
        EXPECT_FALSE(row.cell->title->isEditable());
        // The same call that was ignored during the edit takes effect now, and a null string
        // clears the label.
        BVMacTableViewCell::setTextForLabelView(QString(), row.cell->title);
        EXPECT_EQ(row.cell->title->stringValue(), QStringLiteral(""));
    }
}

// The field grows while the text is being typed, not when the edit ends, and the table is told
// each new height so that it can resize the row.
TEST(TableViewCell, AGrowingTextResizesItsFieldAndTellsTheTable)
{
    Row row;
    BVMacTextField* title = row.cell->title;
    title->setEditable(true);
    ASSERT_TRUE(row.window.makeFirstResponder(title));
    row.type(QStringLiteral("a"));
    // One line of 13-point text at a height of 22 already fits.
    const double oneLine = title->frame().height();
    row.type(QStringLiteral(" long enough to wrap onto a second line of the label"));
    const double twoLines = title->frame().height();
    EXPECT_GT(twoLines, oneLine);
    EXPECT_EQ(row.table.log.last(), QStringLiteral("resized to %1").arg(twoLines));
    // The expected height is measured at the title's width of 120. The 4 added here comes on top
    // of the 4 points that the preferred height already contains, as an empty label shows in
    // MeasuresLabelsAtWholePoints.
    EXPECT_EQ(twoLines,
              std::trunc(BVMacTableViewCell::preferredHeightForWidthOfLabelView(120, *title) + 4));
}

// A right click picks the menu by where it lands and does not select the row: the log holds menu
// requests alone.
TEST(TableViewCell, ContextMenusForTheRowAndTheAccessory)
{
    Row row;
    row.cell->giveAccessory(20);
    row.cell->setNeedsApplyLayout();
    row.table.rowMenu = std::make_shared<platform::Menu>();
    row.table.accessoryMenu = std::make_shared<platform::Menu>();
    std::vector<const platform::Menu*> shown;
    // The handler stands in for showing a menu, which would wait for a person. It is set for the
    // whole program and refers to a local list, so it has to be removed before the test ends.
    platform::Menu::setPopUpHandlerForTesting(
        [&shown](platform::Menu& menu, const platform::MenuItem*) {
            shown.push_back(&menu);
            // A null item means that nothing was chosen.
            return std::shared_ptr<platform::MenuItem>();
        });
    sendMouse(row.cell, QEvent::MouseButtonPress, QPointF(290, 10), 10, Qt::RightButton);
    sendMouse(row.cell, QEvent::MouseButtonPress, QPointF(100, 10), 500, Qt::RightButton);
    // The hidden accessory view still claims its area.
    row.cell->accessoryView()->setHidden(true);
    sendMouse(row.cell, QEvent::MouseButtonPress, QPointF(290, 10), 1000, Qt::RightButton);
    platform::Menu::setPopUpHandlerForTesting({});
    EXPECT_EQ(row.table.log, (QStringList{"accessory menu", "row menu", "accessory menu"}));
    // Comparing addresses shows that the very menus the table supplied were popped up, not copies
    // of them.
    EXPECT_EQ(shown, (std::vector<const platform::Menu*>{row.table.accessoryMenu.get(),
                                                         row.table.rowMenu.get(),
                                                         row.table.accessoryMenu.get()}));
}

TEST(TableViewCell, MeasuresLabelsAtWholePoints)
{
    TestCell cell;
    TextField* label = cell.title;
    label->setStringValue(QString());
    // An empty label still measures 4 by 4: the 4 points are added to the text's size in both
    // directions.
    EXPECT_EQ(BVMacTableViewCell::preferredSizeForLabelView(*label), QSizeF(4, 4));
    EXPECT_EQ(BVMacTableViewCell::preferredHeightForWidthOfLabelView(50, *label), 4);

    label->setStringValue(QStringLiteral("Water the plants on the balcony"));
    // The huge width keeps the text on one line, which gives the unwrapped size to compare with.
    const QSizeF line = label->boundingSizeOfText(label->stringValue(), 10000000);
    EXPECT_EQ(BVMacTableViewCell::preferredSizeForLabelView(*label),
              QSizeF(std::ceil(line.width() + 4), std::ceil(line.height() + 4)));
    // A wrapping label keeps the width it is given and grows in height; a clipping one answers
    // its text's width.
    const QSizeF wrapped = BVMacTableViewCell::preferredSizeThatFitsForLabelView(
        QSizeF(80, 5), *label);
    // The height of 5 passed in does not limit the answer; only the width counts for a wrapping
    // label, and for a clipping one neither does.
    EXPECT_EQ(wrapped.width(), 80);
    EXPECT_GT(wrapped.height(), std::ceil(line.height() + 4));
    EXPECT_EQ(wrapped.height(), BVMacTableViewCell::preferredHeightForWidthOfLabelView(80, *label));
    label->setWraps(false);
    EXPECT_EQ(BVMacTableViewCell::preferredSizeThatFitsForLabelView(QSizeF(80, 5), *label),
              QSizeF(std::ceil(line.width() + 4), std::ceil(line.height() + 4)));
}

TEST(TableViewCell, SelectionColoursAndReuse)
{
    TestCell cell;
    auto* background = dynamic_cast<BVMacBackgroundView*>(cell.backgroundView());
    ASSERT_NE(background, nullptr);
    // Nothing is drawn until the first selection change.
    EXPECT_FALSE(background->backgroundColor().isValid());
    // Set before the selection so that the test can tell the row's own colour from the selection
    // colour that covers it, and see it come back at reuse.
    cell.setBackgroundColor(Qt::yellow);
    cell.setSelected(true);
    EXPECT_EQ(background->backgroundColor(), QColor(95, 162, 224));
    cell.setPlaceholderCell(true);
    cell.setFiltered(true);
    cell.setActiveDragSource(true);
    cell.prepareForReuse();
    // Fails if any one of the four states outlives the reuse; a filtered flag left behind, for
    // example, would give the next row height 0.
    EXPECT_FALSE(cell.isSelected() || cell.isPlaceholderCell() || cell.isFiltered()
                 || cell.isActiveDragSource());
    EXPECT_EQ(background->backgroundColor(), QColor(Qt::yellow));
    // Reuse clears the row's states but leaves the labels' texts, so whoever reuses a cell must
    // set them anew.
    EXPECT_EQ(cell.title->stringValue(), QStringLiteral("Title"));
}

// Controls made by the cell's factories report to it without further wiring: ending an edit in one
// of them leads to a "changed" entry at the table.
TEST(TableViewCell, FactoriesWireTheirControlsToTheCell)
{
    Row row;
    BVMacDateField* date = row.cell->createDateField();
    BVMacIconDateOnlyField* dateOnly = row.cell->createIconDateOnlyField();
    row.cell->contentView()->addSubview(date);
    row.cell->contentView()->addSubview(dateOnly);
    date->setFrame(QRectF(0, 22, 100, 20));
    dateOnly->setFrame(QRectF(100, 22, 100, 20));
    dateOnly->setEditable(true);
    // The icon field is a container; the text field inside it is what takes the focus and has the
    // cell as its target, while editing is switched on at the container.
    for (TextField* field :
         {static_cast<TextField*>(date), static_cast<TextField*>(dateOnly->dateOnlyField())}) {
        row.table.log.clear();
        ASSERT_TRUE(row.window.makeFirstResponder(field));
        row.type(QStringLiteral("7"));
        // Giving up the focus altogether ends the edit, just as moving it to another view does.
        ASSERT_TRUE(row.window.makeFirstResponder(nullptr));
        // The expected value is read from the field after the edit, so the test does not depend on
        // how a date field understands a lone 7.
        EXPECT_EQ(row.table.log.filter(QStringLiteral("changed")),
                  QStringList{QStringLiteral("changed ") + field->stringValue()});
        EXPECT_EQ(field->target(), row.cell);
    }
    EXPECT_EQ(row.cell->title->target(), row.cell);
    EXPECT_FALSE(row.cell->title->isEditable());
    // Two settings whose names differ by one letter: sendActionOnEndEditing is off for a label and
    // sendsActionOnEndEditing is on. Mixing them up in a change would still compile.
    EXPECT_FALSE(row.cell->title->sendActionOnEndEditing());
    EXPECT_TRUE(row.cell->title->sendsActionOnEndEditing());
}

// An absent value equals only another absent one. For strings this is stricter than Qt's own ==,
// which takes a null QString and an empty one as equal, so the comparison cannot be replaced by
// it.
TEST(TableViewCell, ValueComparisonsTellAbsentFromPresent)
{
    EXPECT_TRUE(BVMacTableViewCell::stringValueIsEqualTo(QString(), QString()));
    EXPECT_FALSE(BVMacTableViewCell::stringValueIsEqualTo(QString(), QStringLiteral("")));
    EXPECT_TRUE(BVMacTableViewCell::stringValueIsEqualTo(QStringLiteral("a"), "a"));
    EXPECT_TRUE(BVMacTableViewCell::dateValueIsEqualTo(QDateTime(), QDateTime()));
    EXPECT_FALSE(BVMacTableViewCell::dateValueIsEqualTo(QDateTime(),
                                                        QDateTime::currentDateTimeUtc()));
    EXPECT_FALSE(BVMacTableViewCell::urlValueIsEqualTo(QUrl(), QUrl("http://a")));
    EXPECT_TRUE(BVMacTableViewCell::dateOnlyValueIsEqualTo(std::optional<int>(),
                                                           std::optional<int>()));
    EXPECT_FALSE(BVMacTableViewCell::dateOnlyValueIsEqualTo(std::optional<int>(1),
                                                            std::optional<int>()));
}
