// Typing a reminder time: the time field reads 12- and 24-hour times into its day and shows
// them back; the bell opens a popover with such a field and takes the time typed there.
#include "EventLoop.h"
#include "LogCapture.h"
#include "ZoneAndLocale.h"

#include "detail/BVMacIndicatorTimeView.h"
#include "detail/BVMacTimeField.h"
#include "platform/FieldEditor.h"
#include "toolkit/BVMacImage.h"
#include "platform/Window.h"
#include "values/EXTimeParser.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Takes the offset in force at that local time. On 29 March 2026 in Berlin, 1:00 comes before the
// change and is 00:00 UTC, while 10:15 comes after it and is 08:15 UTC.
QDateTime berlin(QDate day, int hour, int minute, int second = 0)
{
    return QDateTime(day, QTime(hour, minute, second), Qt::LocalTime).toUTC();
}

// Works on whichever window is passed, so the same helper types into a form and into the bell's
// popover. A field of that window must have the focus.
void typeInto(platform::Window& window, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(window.fieldEditor(false), &press);
    }
}

void pressKey(platform::Window& window, int key)
{
    const QString text = key == Qt::Key_Return ? QStringLiteral("\r")
                         : key == Qt::Key_Escape ? QStringLiteral("\x1b")
                                                 : QString();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(window.fieldEditor(false), &press);
}

void clearEditor(platform::Window& window)
{
    window.fieldEditor(false)->selectAll();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(window.fieldEditor(false), &press);
}

class Owner : public QObject {
public:
    // Serves both forms: the sender's type decides which timeValue() is read, and a sender of
    // neither type adds nothing. A report of no time adds an invalid QDateTime.
    void reported(QObject* sender)
    {
        if (auto* field = qobject_cast<BVMacTimeField*>(sender))
            values.append(field->timeValue());
        else if (auto* bell = qobject_cast<BVMacIndicatorTimeView*>(sender))
            values.append(bell->timeValue());
    }
    QList<QDateTime> values;
};

struct TimeForm {
    TimeForm()
        : window(QSizeF(200, 60))
    {
        field = new BVMacTimeField(QRectF(10, 10, 120, 23));
        window.contentView()->addSubview(field);
        field->setTarget(&owner);
        field->setAction(platform::action(&Owner::reported));
    }
    // Types `text` into the field (replacing what it shows) and presses Return.
    void enter(const QString& text)
    {
        // Focus comes first, since the editor takes the keys for the field that has it. Clearing
        // makes the typed text replace the shown time instead of joining it; Return then ends the
        // edit and reports.
        window.makeFirstResponder(field);
        clearEditor(window);
        typeInto(window, text);
        pressKey(window, Qt::Key_Return);
    }
    Owner owner;
    platform::Window window;
    BVMacTimeField* field;
};

} // namespace

// 29 March 2026 is the day the clocks go forward in Berlin.
TEST(TimeField, ReadsTimesIntoItsDayAndShowsThemInTheShortStyle)
{
    const QDate springForward(2026, 3, 29);
    struct Case {
        const char* locale;
        const char* text;
        // No value means the text can't be read. As the field held no time before, it still
        // reports once, with an invalid QDateTime, and shows nothing.
        std::optional<QTime> time;
        const char* shown; // blanks compared simplified
    };
    // 12 am is midnight, and pm is understood under de_DE too, where 10 pm is shown as 22:00. The
    // hour in 25:00 and the minute in 10:75 are out of range.
    const Case cases[] = {
        {"en_US", "10:15", QTime(10, 15), "10:15 AM"},
        {"en_US", "2:30 pm", QTime(14, 30), "2:30 PM"},
        {"en_US", "2:30PM", QTime(14, 30), "2:30 PM"},
        {"en_US", "1 am", QTime(1, 0), "1:00 AM"},
        {"en_US", "12 am", QTime(0, 0), "12:00 AM"},
        {"en_US", "25:00", std::nullopt, ""},
        {"de_DE", "10:15", QTime(10, 15), "10:15"},
        {"de_DE", "10 pm", QTime(22, 0), "22:00"},
        {"de_DE", "10:75", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const ZoneAndLocale setting("Europe/Berlin", c.locale);
        // The locale changes from case to case, so the parser is reset after each change.
        EXTimeParser::resetForTesting();
        for (bool withDay : {true, false}) {
            // Each pass needs a new form, because a time held from an earlier one would survive an
            // unreadable text and spoil the expected empty result.
            TimeForm form;
            if (withDay)
                form.field->setDatePart(berlin(springForward, 8, 0));
            form.enter(QString::fromUtf8(c.text));
            QDateTime expected;
            // Without setDatePart the time lands on 1 January 1970.
            if (c.time)
                expected = berlin(withDay ? springForward : QDate(1970, 1, 1), c.time->hour(),
                                  c.time->minute());
            EXPECT_EQ(form.owner.values, QList<QDateTime>{expected})
                << c.locale << " '" << c.text << "' with day " << withDay;
            EXPECT_EQ(form.field->stringValue().simplified(), QString::fromUtf8(c.shown))
                << c.locale << " '" << c.text << "'";
        }
    }
    EXTimeParser::resetForTesting();
}

TEST(TimeField, UnreadableTextKeepsTheTimeEmptyTextReportsNoneAndAShownTimeIsNotReportedAgain)
{
    const ZoneAndLocale setting("Europe/Berlin", "en_US");
    EXTimeParser::resetForTesting();
    const LogCapture log;
    TimeForm form;
    // The day is set apart from the time and outlives it: after the field is emptied below, 4 pm
    // still lands on 4 May.
    form.field->setDatePart(berlin(QDate(2026, 5, 4), 8, 0));
    const QDateTime nineThirty = berlin(QDate(2026, 5, 4), 9, 30);
    form.field->setTimeValue(nineThirty);
    EXPECT_EQ(form.field->stringValue().simplified(), QStringLiteral("9:30 AM"));

    // Text that is no time leaves the reminder as it was, shown again.
    form.enter(QStringLiteral("soon"));
    EXPECT_EQ(form.field->stringValue().simplified(), QStringLiteral("9:30 AM"));
    // The held time is reported although the text couldn't be read, so an owner may be sent a
    // value that is not new.
    EXPECT_EQ(form.owner.values, QList<QDateTime>{nineThirty});

    // Blanks alone count as empty text, not as unreadable text, so the time is removed.
    form.enter(QStringLiteral("  "));
    EXPECT_EQ(form.owner.values, (QList<QDateTime>{nineThirty, QDateTime()}));
    EXPECT_EQ(form.field->stringValue(), QString());
    EXPECT_TRUE(log.lines().contains(QStringLiteral("[BVMacTextField textDidEndEditing:]")));

    // The text as shown counts as reported: Return on it again reports nothing.
    form.enter(QStringLiteral("4 pm"));
    EXPECT_EQ(form.owner.values.last(), berlin(QDate(2026, 5, 4), 16, 0));
    form.window.makeFirstResponder(form.field);
    // Nothing is typed between the focus and Return, so the count stays at three: 9:30, none and
    // 16:00.
    pressKey(form.window, Qt::Key_Return);
    EXPECT_EQ(form.owner.values.size(), 3);
    EXPECT_EQ(form.field->textRect().left(), 3 + 16 + 3);
    EXPECT_FALSE(form.field->iconImage().isNull());
    EXTimeParser::resetForTesting();
}

namespace {

struct BellRow {
    BellRow()
        : window(QSizeF(300, 60))
    {
        bell = new BVMacIndicatorTimeView(QRectF(200, 20, 16, 16));
        window.contentView()->addSubview(bell);
        bell->setTarget(&owner);
        bell->setAction(platform::action(&Owner::reported));
        window.show();
    }
    // The point (208, 28) is the middle of the bell, which spans 200 to 216 across and 20 to 36
    // down.
    platform::Event click() const
    {
        return platform::Event(platform::Event::Type::LeftMouseDown, QPointF(208, 28), 0);
    }
    Owner owner;
    platform::Window window;
    BVMacIndicatorTimeView* bell;
};

} // namespace

TEST(ReminderBell, ShowsOnlyWithAReminderOrUnderTheMouse)
{
    BellRow row;
    const platform::Event move(platform::Event::Type::MouseEntered, QPointF(208, 28), 0);
    EXPECT_TRUE(row.bell->image().isNull());
    row.bell->mouseEntered(move);
    EXPECT_FALSE(row.bell->image().isNull());
    EXPECT_EQ(row.bell->image().representations().first(),
              BVMacImageOf(row.bell->highlightedIndicatorImage()).representations().first());
    row.bell->mouseExited(move);
    EXPECT_TRUE(row.bell->image().isNull());
    row.bell->setTimeValue(berlin(QDate(2026, 5, 4), 9, 30));
    EXPECT_FALSE(row.bell->image().isNull());
    row.bell->setTimeValue(QDateTime());
    EXPECT_TRUE(row.bell->image().isNull());
    EXPECT_TRUE(row.owner.values.isEmpty());
}

TEST(ReminderBell, ATimeTypedInItsPopoverBecomesTheReminderOnTheDueDay)
{
    const ZoneAndLocale setting("Europe/Berlin", "en_US");
    EXTimeParser::resetForTesting();
    BellRow row;
    const QDate due(2026, 10, 25); // the clocks go back that night
    row.bell->setDatePart(berlin(due, 8, 0));

    // Opened with an empty field that has the keyboard, below the bell; a second click opens
    // nothing more.
    row.bell->mouseDown(row.click());
    platform::PopoverWindow* popover = row.bell->timeChooserPopover();
    ASSERT_NE(popover, nullptr);
    // Across, the field's 100 with 7 on either side make 114; down, 6, the field's 23 and another
    // 5 make 34.
    EXPECT_EQ(popover->contentView()->frame().size(), QSizeF(114, 34));
    BVMacTimeField* field = row.bell->timeField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->frame(), QRectF(7, 6, 100, 23));
    EXPECT_EQ(field->stringValue(), QString());
    EXPECT_EQ(popover->firstResponder(), field);
    // The bell's lower edge is at 20 + 16 = 36 in the content view; mapped to the screen, this is
    // where the popover starts.
    EXPECT_EQ(popover->pos().y(), row.window.contentView()->mapToGlobal(QPoint(0, 36)).y());
    row.bell->mouseDown(row.click());
    EXPECT_EQ(row.bell->timeChooserPopover(), popover);

    // Escape closes it and keeps no time.
    typeInto(*popover, QStringLiteral("9:30"));
    pressKey(*popover, Qt::Key_Escape);
    EXPECT_EQ(row.bell->timeChooserPopover(), nullptr);
    EXPECT_FALSE(row.bell->timeValue().isValid());
    EXPECT_TRUE(row.owner.values.isEmpty());
    // A closed popover is deleted through a posted event. No event loop runs in this test, so the
    // deletion is carried out here, before the next popover opens.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // "9:30", Return: the due day at 09:30, closed, one action.
    row.bell->mouseDown(row.click());
    popover = row.bell->timeChooserPopover();
    ASSERT_NE(popover, nullptr);
    typeInto(*popover, QStringLiteral("9:30"));
    pressKey(*popover, Qt::Key_Return);
    EXPECT_EQ(row.bell->timeChooserPopover(), nullptr);
    // Berlin is back at UTC+1 by then, so 9:30 is 08:30 UTC; the offset of the day before would
    // give 07:30.
    EXPECT_EQ(row.owner.values, QList<QDateTime>{berlin(due, 9, 30)});
    EXPECT_EQ(row.bell->timeValue(), berlin(due, 9, 30));
    EXPECT_FALSE(row.bell->image().isNull());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Opened again, the field shows the reminder; emptied and Return removes it.
    row.bell->mouseDown(row.click());
    popover = row.bell->timeChooserPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(row.bell->timeField()->stringValue().simplified(), QStringLiteral("9:30 AM"));
    clearEditor(*popover);
    pressKey(*popover, Qt::Key_Return);
    // The second action carries no time: emptying the field and pressing Return is an answer,
    // unlike Escape, which sends nothing.
    EXPECT_EQ(row.owner.values.size(), 2);
    EXPECT_FALSE(row.bell->timeValue().isValid());
    EXTimeParser::resetForTesting();
}

// Closed otherwise (another window activated), the popover is dropped and a click opens a new
// one; a bell that goes closes its popover.
TEST(ReminderBell, APopoverClosedByTheWindowIsDropped)
{
    BellRow row;
    row.bell->mouseDown(row.click());
    // QPointer turns null when the popover is destroyed, which a plain pointer could not show.
    QPointer<platform::PopoverWindow> popover = row.bell->timeChooserPopover();
    ASSERT_TRUE(popover);
    popover->close();
    // The bell forgets the popover at once, while the object itself goes only when the event loop
    // runs, which the next check waits for.
    EXPECT_EQ(row.bell->timeChooserPopover(), nullptr);
    EXPECT_TRUE(runEventLoopUntil([&] { return popover.isNull(); }));
    row.bell->mouseDown(row.click());
    popover = row.bell->timeChooserPopover();
    ASSERT_TRUE(popover);

    // A row that goes while its popover is open takes the popover with it.
    typeInto(*popover, QStringLiteral("9"));
    // The popover must be gone when delete returns, with no event loop in between, and the
    // half-typed 9 must not be sent. row.bell dangles from here on.
    delete row.bell;
    EXPECT_TRUE(popover.isNull());
    EXPECT_TRUE(row.owner.values.isEmpty());
}
