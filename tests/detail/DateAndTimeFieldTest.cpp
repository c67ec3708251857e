// The date-and-time field: a day and a time typed side by side make one moment, sent only when
// it changes; leaving one part fills or empties the other; Tab and Shift-Tab leave it at its
// ends; spare width goes mostly to the day.
#include "EventLoop.h"
#include "LogCapture.h"
#include "PinnedNow.h"
#include "ZoneAndLocale.h"

#include "detail/BVMacDateAndTimeField.h"
#include "platform/FieldEditor.h"
#include "platform/Window.h"
#include "values/EXTimeParser.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// Reads the clock time in the process's local zone, so a test whose result depends on Berlin sets
// ZoneAndLocale before calling this. The result is in UTC: 09:41:07 on 27 October 2026 becomes
// 08:41:07.
QDateTime berlin(QDate day, int hour, int minute, int second = 0)
{
    return QDateTime(day, QTime(hour, minute, second), Qt::LocalTime).toUTC();
}

class Owner : public QObject {
public:
    // The cast is unchecked, so only a BVMacDateAndTimeField may have this as its action. An
    // emptied field adds an invalid QDateTime, which lets a test count the sends as well as
    // compare them.
    void changed(QObject* sender)
    {
        values << static_cast<BVMacDateAndTimeField*>(sender)->dateValue();
    }
    QList<QDateTime> values;
};

// A form: a field before, the composite, a field after.
struct Form {
    Form()
        : window(QSizeF(400, 120))
    {
        before = new platform::TextField(QRectF(10, 10, 100, 22));
        field = new BVMacDateAndTimeField(QRectF(10, 40, 260, 24));
        after = new platform::TextField(QRectF(10, 80, 100, 22));
        for (platform::View* view : {static_cast<platform::View*>(before),
                                     static_cast<platform::View*>(field),
                                     static_cast<platform::View*>(after)})
            window.contentView()->addSubview(view);
        // Tab and Shift-Tab follow this chain out of the composite: forward from the time part to
        // `after`, back from the day part to `before`.
        before->setNextKeyView(field);
        field->setNextKeyView(after);
        field->setTarget(&owner);
        field->setAction(platform::action(&Owner::changed));
        window.show();
    }
    // The event goes to the window's field editor, which serves whichever part is being edited, so
    // a part must have the focus first. sendEvent returns after delivery, and the caller can check
    // the outcome at once.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(window.fieldEditor(false), &press);
    }
    void type(const QString& text)
    {
        // Key code 0 leaves the character's text as the only input, so a slash or a digit needs no
        // key of its own.
        for (const QChar c : text)
            key(0, Qt::NoModifier, QString(c));
    }
    // Empties the part being edited.
    void erase()
    {
        // With all the text selected, a single Backspace empties the part, whatever its length.
        window.fieldEditor(false)->selectAll();
        key(Qt::Key_Backspace);
    }
    platform::View* responder() const { return window.firstResponder(); }

    // Declared before the window and so destroyed after it, because the field has this object as
    // its target.
    Owner owner;
    platform::Window window;
    platform::TextField* before;
    BVMacDateAndTimeField* field;
    platform::TextField* after;
};

} // namespace

TEST(DateAndTimeField, ADayTypedIntoAnEmptyFieldTakesTheCurrentTimeAndSendsOnce)
{
    const ZoneAndLocale setting("Europe/Berlin", "en_US");
    EXTimeParser::resetForTesting();
    // The empty time part takes its time from this moment, seconds included, which makes the
    // expected value exact.
    const PinnedNow now(berlin(QDate(2026, 10, 20), 9, 41, 7));
    const LogCapture log;
    Form form;

    // Focus goes on to the day; the ring shows while a part has the keyboard.
    form.window.makeFirstResponder(form.field);
    // The composite passes the focus on to its day part only once the event loop runs, hence the
    // wait; the typing below relies on the day having it.
    ASSERT_TRUE(runEventLoopUntil([&] { return form.responder() == form.field->dateOnlyField(); }));
    EXPECT_TRUE(form.field->backgroundField()->showManualFocusRing());
    form.type(QStringLiteral("10/27/26"));
    form.key(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    EXPECT_EQ(form.responder(), form.field->timeOnlyField());
    EXPECT_TRUE(form.field->backgroundField()->showManualFocusRing());
    EXPECT_EQ(form.owner.values, QList<QDateTime>{berlin(QDate(2026, 10, 27), 9, 41, 7)});
    // The clock time is kept, not the offset: Berlin is at UTC+2 on 20 October and at UTC+1 on the
    // 27th, so 09:41:07 is logged as 08:41:07 +0000.
    EXPECT_TRUE(log.contains(QStringLiteral("### DATE&TIME CHANGED: 2026-10-27 08:41:07 +0000")));

    // Tab from the time part leaves the field; nothing changed, nothing sent.
    form.key(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    EXPECT_EQ(form.responder(), form.after);
    EXPECT_FALSE(form.field->backgroundField()->showManualFocusRing());
    EXPECT_EQ(form.owner.values.size(), 1);
    EXTimeParser::resetForTesting();
}

TEST(DateAndTimeField, EmptyingTheTimeEmptiesTheDayAndSendsNoneOnce)
{
    const ZoneAndLocale setting("Europe/Berlin", "en_US");
    EXTimeParser::resetForTesting();
    Form form;
    form.field->setDateValue(berlin(QDate(2026, 3, 29), 14, 30));
    EXPECT_TRUE(form.owner.values.isEmpty()); // set from code: nothing sent
    EXPECT_EQ(form.field->timeOnlyField()->stringValue().simplified(), QStringLiteral("2:30 PM"));
    EXPECT_EQ(form.field->dateOnlyField()->dateOnlyValue(), EXDateOnly(2026, 3, 29));

    // The first round goes from a moment to none and sends; the second starts from an empty field,
    // where the same keys change nothing. Both rounds together must leave a single invalid value.
    for (int round = 0; round < 2; ++round) {
        form.window.makeFirstResponder(form.field->timeOnlyField());
        form.erase();
        form.key(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        EXPECT_EQ(form.responder(), form.after);
        EXPECT_FALSE(form.field->dateOnlyField()->dateOnlyValue().has_value());
        EXPECT_FALSE(form.field->dateValue().isValid());
    }
    EXPECT_EQ(form.owner.values, QList<QDateTime>{QDateTime()});

    // A time alone waits for its day.
    form.window.makeFirstResponder(form.field->timeOnlyField());
    // With the day empty, 7 o'clock makes no moment yet, so the count stays at the one send from
    // the rounds above.
    form.type(QStringLiteral("7"));
    form.key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(form.responder(), form.field->dateOnlyField());
    EXPECT_EQ(form.owner.values.size(), 1);
    EXTimeParser::resetForTesting();
}

TEST(DateAndTimeField, ShiftTabFromTheDayLeavesTheFieldAndTabGoesOnToTheTime)
{
    Form form;
    form.window.makeFirstResponder(form.field->dateOnlyField());
    form.key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(form.responder(), form.before);
    form.window.makeFirstResponder(form.field->dateOnlyField());
    form.key(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    EXPECT_EQ(form.responder(), form.field->timeOnlyField());
    EXPECT_TRUE(form.owner.values.isEmpty());
}

TEST(DateAndTimeField, SpareWidthGoesSeventyPercentToTheDay)
{
    const ZoneAndLocale setting("Europe/Berlin", "en_US");
    EXTimeParser::resetForTesting();
    BVMacDateAndTimeField field;
    field.setDateValue(berlin(QDate(2026, 10, 20), 9, 30));
    // The width offered is far more than the parts need, so the sum below is of their natural
    // widths: the day, a separator of 4 with 2 on either side, and the time.
    const QSizeF preferred = field.preferredSizeForWidth(10000);
    const double dayWidth = field.dateOnlyField()->preferredSizeWithAvailableWidth(10000).width();
    const double timeWidth = field.timeOnlyField()->preferredSizeForWidth(10000).width();
    EXPECT_EQ(preferred.width(), dayWidth + 4 + 2 * 2 + timeWidth);

    // Of the 100 to spare, 70 widen the day and 30 the time; the separator moves right by 70 and
    // keeps its width.
    field.setFrameSize(QSizeF(preferred.width() + 100, 30));
    EXPECT_EQ(field.dateOnlyField()->frame().width(), dayWidth + 70);
    EXPECT_EQ(field.timeOnlyField()->frame().width(), timeWidth + 30);
    EXPECT_EQ(field.separatorLabel()->frame().left(), dayWidth + 70 + 2);
    EXPECT_EQ(field.timeOnlyField()->frame().left(), dayWidth + 70 + 2 + 4 + 2);
    EXPECT_EQ(field.backgroundField()->frame(), QRectF(0, 0, preferred.width() + 100, 30));
    EXTimeParser::resetForTesting();
}
