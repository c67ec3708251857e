// The custom repeat editor: the grid of weekdays, days or months and where a click lands in it,
// the frequencies with their remembered values and the date's defaults, the layout of the
// popover, and the controller that opens it and tells its owner the rule chosen.
#include "EventLoop.h"
#include "ZoneAndLocale.h"

#include "gui/MouseEvents.h"

#include "detail/BVMacCustomRepeatController.h"
#include "platform/FieldEditor.h"
#include "platform/Menu.h"
#include "platform/Window.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <climits>

namespace {

// The hour is local, so it means Berlin only once the zone is set; tests that use it make their
// ZoneAndLocale first. 8:00 on 15 March 2023 is 07:00 UTC, as summer time has not begun.
QDateTime berlin(QDate day, int hour = 8)
{
    return QDateTime(day, QTime(hour, 0), Qt::LocalTime).toUTC();
}

// Wednesday 15 March 2023.
const QDate kWednesday15March(2023, 3, 15);

// The menu lists the frequencies in the order of their numbers: 0 daily, 1 weekly, 2 monthly, 3
// yearly. The view's handler is called directly, without opening the menu.
void pickFrequency(BVMacCustomRepeatView& view, int64_t frequency)
{
    view.repeatFrequencyItemSelected(view.repeatFrequencyChooser()->menu()->items().at(frequency).get());
}

// A grid in a window, configured as the editor's weekly, monthly or yearly grid.
struct Grid {
    Grid(int64_t bits, int64_t columns, const QSizeF& size)
        : window(QSizeF(300, 200))
    {
        grid = new BVMacBitmaskChooser(QRectF(QPointF(10, 10), size));
        grid->setNumberOfColumns(columns);
        grid->setNumberOfBits(bits);
        grid->setFrameSize(size);
        window.contentView()->addSubview(grid);
        window.show();
    }
    // Both points are in the grid's own coordinates, so a negative one lies outside it. The
    // timestamps only rise: the first pair gets 1001 and 1501, the next 1502 and 2002.
    void pressAndRelease(const QPointF& down, const QPointF& up)
    {
        sendMouse(grid, QEvent::MouseButtonPress, down, ++time);
        sendMouse(grid, QEvent::MouseButtonRelease, up, time += 500);
    }
    platform::Window window;
    BVMacBitmaskChooser* grid;
    uint64_t time = 1000;
};

} // namespace

TEST(BitmaskChooser, CellsAreFoundOnlyInsideTheDrawnCells)
{
    struct Case {
        const char* what;
        int64_t bits, columns;
        QSizeF size;
        QPointF point;
        // Counted row by row from zero; -1 stands for no cell.
        int64_t cell;
    };
    // Weekly: cells 32 wide from x 0, 49 free points above. Monthly: cells 25 wide from x 4,
    // top 3, three spare points on the right.
    const Case cases[] = {
        {"above the weekly cells", 7, 7, {224, 130}, {16, 20}, -1},
        {"just above the weekly cells", 7, 7, {224, 130}, {16, 48.5}, -1},
        {"first weekday", 7, 7, {224, 130}, {16, 49}, 0},
        {"last weekday", 7, 7, {224, 130}, {223.5, 80}, 6},
        {"below the weekly cells", 7, 7, {224, 130}, {16, 81.5}, -1},
        {"right of the monthly cells", 31, 7, {182, 130}, {180, 10}, -1},
        {"left of the monthly cells", 31, 7, {182, 130}, {2, 10}, -1},
        {"day 1", 31, 7, {182, 130}, {4, 3}, 0},
        {"day 31", 31, 7, {182, 130}, {60, 110}, 30},
        {"blank cell after day 31", 31, 7, {182, 130}, {160, 110}, -1},
        {"December", 12, 4, {172, 130}, {170, 120}, 11},
    };
    // The point (60, 110) gives column (60 - 4) / 25 = 2 and row (110 - 3) / 25 = 4, so cell 4 * 7
    // + 2 = 30, day 31. At x = 160 the column is 6 and the cell 34, which has no bit. Points just
    // left of or above the cells need a check of their own: (2 - 4) / 25 cut to a whole number
    // would be column 0.
    for (const Case& c : cases) {
        BVMacBitmaskChooser grid;
        grid.setNumberOfColumns(c.columns);
        grid.setNumberOfBits(c.bits);
        grid.setFrameSize(c.size);
        EXPECT_EQ(grid.cellForPosition(c.point), c.cell) << c.what;
    }
    BVMacBitmaskChooser grid;
    grid.setNumberOfColumns(7);
    grid.setNumberOfBits(31);
    grid.setFrameSize({182, 130});
    // 31 cells in rows of seven need a fifth row, which is only partly used.
    EXPECT_EQ(grid.numberOfRows(), 5);
    EXPECT_EQ(grid.cellSize(), 25);
    // Seven columns take 175 of 182 points and five rows 125 of 130. Half of what is left is 3.5
    // and 2.5, which come out as 4 and 3.
    EXPECT_EQ(QPointF(grid.left(), grid.top()), QPointF(4, 3));
    // Columns run from 0 to 6. Without a range check, column 7 of row 0 would pass for cell 7, the
    // first of the next row.
    EXPECT_EQ(grid.cellForColumn(7, 0), -1);
    EXPECT_EQ(grid.cellForColumn(2, 4), 30);
}

TEST(BitmaskChooser, KeepsOnlyTheBitsOfItsCells)
{
    // A positive value loses the bits past the last cell and keeps the rest. A negative one
    // becomes 0 as a whole: masking -5 would leave nearly all bits set.
    const std::pair<int64_t, int64_t> cases[] = {
        {5, 5},
        {-5, 0},
        {INT64_C(1) << 31, 0},
        {(INT64_C(1) << 31) | 5, 5},
        {(INT64_C(1) << 40) | (INT64_C(1) << 30), INT64_C(1) << 30},
        {INT64_MAX, 0x7FFFFFFF},
    };
    for (const auto& [value, kept] : cases) {
        // No number of bits is set here, so the cases rest on the default of 31 cells, bits 0 to
        // 30.
        BVMacBitmaskChooser grid;
        grid.setBitmaskValue(value);
        EXPECT_EQ(grid.bitmaskValue(), kept) << value;
    }
}

TEST(BitmaskChooser, AClickTogglesTheCellPressedAndOnlyOverTheGrid)
{
    Grid monthly(31, 7, {182, 130});
    // The third point is column (110 - 4) / 25 = 4 of row 4, cell 32, one of the blank cells after
    // day 31.
    const QPointF day1(10, 10), day2(35, 10), day33(60 + 50, 110), outside(-20, 10);
    // The cell pressed is the one that counts, so bit 0 is set although the release is over day 2.
    monthly.pressAndRelease(day1, day2);
    EXPECT_EQ(monthly.grid->bitmaskValue(), 1);
    EXPECT_EQ(monthly.grid->selectedCell(), -1);
    // None of these three may change anything: a release outside the grid, a press on a blank
    // cell, and a press outside with the release on a day. Had day 2 been toggled once, the value
    // would be 3.
    monthly.pressAndRelease(day2, outside);
    monthly.pressAndRelease(day33, day33);
    monthly.pressAndRelease(outside, day2);
    EXPECT_EQ(monthly.grid->bitmaskValue(), 1);
    // A second click on a chosen day takes it out again.
    monthly.pressAndRelease(day1, day1);
    EXPECT_EQ(monthly.grid->bitmaskValue(), 0);

    // The weekly grid's 49 free points above the cells are no cell.
    Grid weekly(7, 7, {224, 130});
    // This point is inside the view but above its row of cells, which starts at y = 49.
    weekly.pressAndRelease({16, 30}, {16, 30});
    EXPECT_EQ(weekly.grid->bitmaskValue(), 0);
    weekly.pressAndRelease({16, 60}, {16, 60});
    EXPECT_EQ(weekly.grid->bitmaskValue(), 1);
}

// The blank cells after day 31 show no label: only the cell colours are painted there.
TEST(BitmaskChooser, CellsPastTheLastBitStayBlank)
{
    Grid monthly(31, 7, {182, 130});
    monthly.grid->setBitLabels(BVCustomRepeatFactory::bitLabelsForMonthOfCalendar(
        EXCalendar::currentCalendar()));
    const QImage image = monthly.grid->grab().toImage();
    // Looks at a square of 20 points that starts two points inside the cell, so lines at the
    // cell's edges do not count. bottom() and right() of a QRect are the last pixels inside it,
    // hence the <= in the loops.
    const auto darkPixelsIn = [&image](int64_t cell) {
        const QRect area(4 + int(cell % 7) * 25 + 2, 3 + int(cell / 7) * 25 + 2, 20, 20);
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    };
    // Shows that the threshold does find a label, without which the blank cells below would prove
    // nothing.
    EXPECT_GT(darkPixelsIn(30), 0);
    for (int64_t cell : {31, 32, 33, 34})
        EXPECT_EQ(darkPixelsIn(cell), 0) << cell;
}

TEST(CustomRepeatView, OtherFrequenciesStartFromTheDefaultDate)
{
    // Comes first, since the default date, the weekday order and the labels depend on it.
    const ZoneAndLocale setting("Europe/Berlin", "en_US");
    BVMacCustomRepeatView view(QRectF(0, 0, 240, 240));
    view.setDefaultDate(berlin(kWednesday15March));
    view.reloadValues();
    // The view starts with the daily frequency, which has nothing to choose in a grid.
    EXPECT_TRUE(view.repeatOccurrencesChooser()->isHidden());
    EXPECT_EQ(view.repeatIntervalField()->stringValue(), QStringLiteral("1"));

    struct Step {
        int64_t frequency;
        int64_t gridBits;
        QString firstLabel;
    };
    // Each default is the one bit of the date itself. With Sunday as bit 0, Wednesday is bit 3;
    // the 15th is bit 14, as days count from 1; March is bit 2, with January as bit 0.
    const Step steps[] = {{1, 1 << 3, "S"}, {2, 1 << 14, "1"}, {3, 1 << 2, "JAN"}};
    for (const Step& step : steps) {
        pickFrequency(view, step.frequency);
        EXPECT_FALSE(view.repeatOccurrencesChooser()->isHidden());
        EXPECT_EQ(view.repeatOccurrencesChooser()->bitmaskValue(), step.gridBits)
            << step.frequency;
        EXPECT_EQ(view.repeatOccurrencesChooser()->bitLabels().value(0), step.firstLabel);
    }
}

TEST(CustomRepeatView, EachFrequencyKeepsWhatWasEnteredAndDailyKeepsTheWeekdays)
{
    const ZoneAndLocale setting("Europe/Berlin", "en_US");
    BVMacCustomRepeatView view(QRectF(0, 0, 240, 240));
    view.setDefaultDate(berlin(kWednesday15March));
    view.reloadValues();

    pickFrequency(view, 1);
    // Only the field's text changes here. The switch to another frequency has to read it before it
    // shows that frequency's own values.
    view.repeatIntervalField()->setStringValue(QStringLiteral("2"));
    view.repeatOccurrencesChooser()->setBitmaskValue((1 << 1) | (1 << 3)); // Monday, Wednesday
    pickFrequency(view, 2);
    view.repeatIntervalField()->setStringValue(QStringLiteral("3"));
    pickFrequency(view, 1);
    EXPECT_EQ(view.repeatIntervalField()->stringValue(), QStringLiteral("2"));
    EXPECT_EQ(view.repeatOccurrencesChooser()->bitmaskValue(), (1 << 1) | (1 << 3));
    pickFrequency(view, 2);
    EXPECT_EQ(view.repeatIntervalField()->stringValue(), QStringLiteral("3"));
    // The monthly grid was not touched, so it still has the 15th and nothing of the weekdays
    // entered.
    EXPECT_EQ(view.repeatOccurrencesChooser()->bitmaskValue(), 1 << 14);

    // Goes through weekly once more, so that its weekdays are the ones in the grid when daily
    // hides it.
    pickFrequency(view, 1);
    pickFrequency(view, 0);
    view.okButtonPressed();
    EXPECT_EQ(view.repeatFrequency(), 0);
    // The interval is the daily one, not the 2 entered for weekly, while the occurrences are still
    // Monday and Wednesday, 2 + 8 = 10.
    EXPECT_EQ(view.repeatInterval(), 1);
    EXPECT_EQ(view.repeatOccurrences(), (1 << 1) | (1 << 3));
}

TEST(CustomRepeatView, TheIntervalIsAWholeNumberOfAtLeastOne)
{
    // A number at the start of the text counts, after spaces or a plus sign, and what follows it
    // is ignored: "7 weeks" is 7. Zero, a negative number, no number at all and one too large for
    // 64 bits become 1.
    const std::pair<const char*, int64_t> cases[] = {
        {"3", 3},   {" 12", 12}, {"+4", 4},   {"7 weeks", 7},          {"1", 1},
        {"0", 1},   {"-4", 1},   {"abc", 1}, {"", 1}, {"99999999999999999999", 1},
    };
    for (const auto& [text, interval] : cases) {
        BVMacCustomRepeatView view(QRectF(0, 0, 240, 240));
        view.reloadValues();
        view.repeatIntervalField()->setStringValue(QString::fromUtf8(text));
        view.updateValues();
        EXPECT_EQ(view.repeatInterval(), interval) << text;
        // Where the entry was replaced by 1 the field has to show it too, so that the text and the
        // rule agree.
        if (interval == 1) {
            EXPECT_EQ(view.repeatIntervalField()->stringValue(), QStringLiteral("1")) << text;
        }
    }
}

TEST(CustomRepeatView, LaysOutThePopoverAndItsThreeGrids)
{
    const ZoneAndLocale setting("Europe/Berlin", "en_US");
    BVMacCustomRepeatView view(QRectF(0, 0, 240, 240));
    view.reloadValues();
    EXPECT_EQ(view.repeatFrequencyChooser()->frame(), QRectF(116, 6, 116, 20));
    EXPECT_EQ(view.cancelButton()->frame(), QRectF(8, 208, 108, 22));
    EXPECT_EQ(view.okButton()->frame(), QRectF(124, 208, 108, 22));
    // The weekly, monthly and yearly grids differ in width, and each is centred in the 240 points:
    // (240 - 182) / 2 = 29 for the monthly one. Daily has no grid, hence the index of frequency -
    // 1.
    const QRectF grids[] = {{8, 70, 224, 130}, {29, 70, 182, 130}, {34, 70, 172, 130}};
    for (int64_t frequency = 1; frequency <= 3; ++frequency) {
        pickFrequency(view, frequency);
        EXPECT_EQ(view.repeatOccurrencesChooser()->frame(), grids[frequency - 1]) << frequency;
    }
    // The label's width depends on the font and language, so the other positions are worked out
    // from it. The field starts 12 points after that width and is 28 wide, and the second label
    // follows after a gap of 4.
    const QRectF label = view.repeatIntervalLabel()->frame();
    EXPECT_EQ(view.repeatIntervalField()->frame(), QRectF(label.width() + 12, 42, 28, 20));
    EXPECT_EQ(view.repeatIntervalPostLabel()->frame().left(), label.width() + 44);
}

namespace {

class Owner : public BVMacCustomRepeatControllerDelegate {
public:
    // The rule is read from the controller during the call, so the controller must have stored it
    // before it tells its delegate.
    void customRepeatControllerDidChooseRepeat(BVCustomRepeatPopover& popover) override
    {
        calls << QStringLiteral("choose %1 %2 %3")
                     .arg(popover.repeatFrequency())
                     .arg(popover.repeatInterval())
                     .arg(popover.repeatOccurrences());
    }
    void customRepeatControllerDidCancelRepeat(BVCustomRepeatPopover&) override
    {
        calls << QStringLiteral("cancel");
    }
    QStringList calls;
};

// The key goes to the window's field editor, which does the typing for the field that has the
// focus. sendEvent returns once the key is handled, so its effect can be checked at once.
void pressKey(platform::Window* window, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(window->fieldEditor(false), &press);
}

} // namespace

// With Monday first the grid starts on Monday; its first cell is stored as bit 1.
TEST(CustomRepeatController, MondayFirstGridReportsStoredWeekdays)
{
    const ZoneAndLocale setting("Europe/Berlin", "de_DE");
    platform::Window main(QSizeF(300, 200));
    main.show();
    Owner owner;
    BVMacCustomRepeatController controller;
    controller.setDelegate(&owner);
    controller.setRepeatFrequency(1);
    // An interval of 0 is no valid rule; the editor turns it into 1, as the reported rule below
    // shows.
    controller.setRepeatInterval(0);
    controller.setRepeatOccurrences(0);
    controller.showCustomRepeatPopoverRelativeToRect(QRectF(10, 10, 20, 20), main.contentView(),
                                                     berlin(kWednesday15March));
    BVMacCustomRepeatView* view = controller.repeatView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(controller.popover()->contentView()->frame().size(), QSizeF(240, 240));
    BVMacBitmaskChooser* grid = view->repeatOccurrencesChooser();
    EXPECT_EQ(grid->bitLabels().value(0), QStringLiteral("M"));
    // A weekly rule without weekdays opens on an empty grid; the first cell is Monday.
    EXPECT_EQ(grid->bitmaskValue(), 0);
    // Bit 0 of the grid is its first cell, here Monday. Stored weekdays count from Sunday as bit
    // 0, so the rule reported has 1 << 1 = 2.
    grid->setBitmaskValue(1);
    view->okButton()->performClick();
    EXPECT_EQ(owner.calls, QStringList{QStringLiteral("choose 1 1 2")});
    // The popover goes with the choice, so view and grid are not used from here on.
    EXPECT_EQ(controller.popover(), nullptr);
    EXPECT_EQ(controller.repeatOccurrences(), 2);
}

TEST(CustomRepeatController, ClosesOnlyByOKOrCancelWhichReturnAndEscapeStandFor)
{
    const ZoneAndLocale setting("Europe/Berlin", "en_US");
    platform::Window main(QSizeF(300, 200));
    main.show();
    Owner owner;
    BVMacCustomRepeatController controller;
    controller.setDelegate(&owner);
    controller.setRepeatFrequency(2);
    controller.setRepeatInterval(1);
    // Bit 4 is the 5th of the month, reported as 16 below.
    controller.setRepeatOccurrences(1 << 4);

    controller.showCustomRepeatPopoverRelativeToRect(QRectF(10, 10, 20, 20), main.contentView(),
                                                     berlin(kWednesday15March));
    // A QPointer, because the popover is deleted during the test and this pointer has to become
    // null then.
    QPointer<platform::PopoverWindow> popover = controller.popover();
    ASSERT_TRUE(popover);
    // Another window becoming active does not close this popover, so a half entered rule is not
    // lost.
    QApplication::setActiveWindow(&main);
    QApplication::processEvents();
    EXPECT_TRUE(popover->isShown());
    // The interval field has the keyboard: "2", Escape cancels and keeps the rule.
    EXPECT_EQ(popover->firstResponder(), controller.repeatView()->repeatIntervalField());
    pressKey(popover, Qt::Key_2, QStringLiteral("2"));
    pressKey(popover, Qt::Key_Escape, QStringLiteral("\x1b"));
    EXPECT_EQ(owner.calls, QStringList{QStringLiteral("cancel")});
    EXPECT_EQ(controller.repeatInterval(), 1);
    // Closing does not delete the popover at once; the event loop has to run until it is gone.
    EXPECT_TRUE(runEventLoopUntil([&] { return popover.isNull(); }));

    // Opened again: "3", Return chooses.
    controller.showCustomRepeatPopoverRelativeToRect(QRectF(10, 10, 20, 20), main.contentView(),
                                                     berlin(kWednesday15March));
    ASSERT_NE(controller.popover(), nullptr);
    pressKey(controller.popover(), Qt::Key_3, QStringLiteral("3"));
    pressKey(controller.popover(), Qt::Key_Return, QStringLiteral("\r"));
    // The 3 replaced the 1 in the field and was not added to it, and nothing is left of the 2
    // typed before Escape.
    EXPECT_EQ(owner.calls.last(), QStringLiteral("choose 2 3 16"));
    EXPECT_EQ(controller.popover(), nullptr);
}

TEST(CustomRepeatController, IsWhatTheTaskFormsAskFor)
{
    BVMacCustomRepeatController::installAsFactory();
    const auto made = BVCustomRepeatPopover::create();
    EXPECT_NE(dynamic_cast<BVMacCustomRepeatController*>(made.get()), nullptr);
    EXPECT_EQ(made->repeatInterval(), 1);
    // The factory is shared by the whole program, so it is cleared for the tests that run after
    // this one.
    BVCustomRepeatPopover::setFactory({});
}
