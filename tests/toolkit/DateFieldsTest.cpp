// The due-date and date-only fields: what they show for a day, what they read from typed text at
// the end of an edit, and how they open, use and close their calendar (a stand-in calendar here;
// the real one is tested with the detail controls). The clock is Wednesday 21 October 2026.
#include "platform/FieldEditor.h"
#include "platform/Image.h"
#include "platform/Window.h"
#include "toolkit/BVMacCalendarPopovers.h"
#include "toolkit/BVMacDateField.h"
#include "toolkit/BVMacDateOnlyField.h"
#include "toolkit/BVMacDateOnlyFieldDelegate.h"
#include "toolkit/BVMacIconDateOnlyField.h"

#include "LogCapture.h"
#include "PinnedNow.h"
#include "ZoneAndLocale.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// Every expected weekday and relative word in these tests is counted from this date, so moving it
// means recomputing the tables.
const QDate Wednesday(2026, 10, 21);

// Builds 08:00 in the local zone current at the time of the call and turns it into UTC. The same
// argument therefore names another instant once a test has switched zones.
QDateTime at8(int daysAhead)
{
    return QDateTime(Wednesday.addDays(daysAhead), QTime(8, 0), Qt::LocalTime).toUTC();
}

EXDateOnly day(int daysAhead)
{
    const QDate d = Wednesday.addDays(daysAhead);
    return EXDateOnly(d.year(), d.month(), d.day());
}

// Hands out plain views as calendars and keeps who is to hear of a pick.
class FakeCalendars : public BVMacCalendarPopovers {
public:
    platform::View* createDateChooserContent(const QDateTime& value,
                                             BVMacDateChooserDelegate* delegate) override
    {
        // One counter serves both kinds of calendar, so a test can tell that a repeated request
        // opened nothing new.
        ++made;
        dateValue = value;
        // Keeping the delegate lets a test play the part of the calendar and report a pick by
        // calling it directly.
        dateDelegate = delegate;
        return new platform::View();
    }
    platform::View* createDateOnlyChooserContent(const std::optional<EXDateOnly>& value,
                                                 BVMacDateOnlyChooserDelegate* delegate) override
    {
        ++made;
        dateOnlyValue = value;
        dateOnlyDelegate = delegate;
        return new platform::View();
    }
    int made = 0;
    QDateTime dateValue;
    std::optional<EXDateOnly> dateOnlyValue;
    BVMacDateChooserDelegate* dateDelegate = nullptr;
    BVMacDateOnlyChooserDelegate* dateOnlyDelegate = nullptr;
};

// Receives the action and the focus notices in a single log, so tests can check their order
// relative to each other as well as their number.
class Owner : public QObject,
              public platform::TextFieldDelegate,
              public BVMacDateOnlyFieldDelegate {
public:
    void sent(QObject* sender)
    {
        // The cast relies on the sender being a text field, which holds because only the forms'
        // fields have this object as target.
        const auto* field = static_cast<platform::TextField*>(sender);
        log.append(QStringLiteral("sent ") + field->stringValue());
    }
    void dateOnlyFieldDidGetFocus(BVMacDateOnlyField*) override { log.append("focus"); }
    void dateOnlyFieldDidLooseFocus(BVMacDateOnlyField*) override { log.append("unfocus"); }
    QStringList log;
};

// A window with the field under test above a second field that takes the keyboard away.
template <class Field>
struct Form {
    // The clock is pinned before the field is created, at 08:00 plus 14 hours, which is 22:00 on
    // Wednesday. So late in the day, tomorrow's 08:00 is only 10 hours off and today's is long
    // past, and the words still have to go by calendar day.
    Form()
        : window(QSizeF(300, 100)), now(at8(0).addSecs(3600 * 14))
    {
        field = new Field(QRectF(10, 10, 200, 22));
        other = new platform::TextField(QRectF(10, 60, 200, 22));
        window.contentView()->addSubview(field);
        window.contentView()->addSubview(other);
        field->setDelegate(&owner);
        field->setTarget(&owner);
        field->setAction(platform::action(&Owner::sent));
        window.show();
    }
    // Keys go to the window's shared field editor, so the field must already have the keyboard.
    // Each event carries only its text, with key code 0. The text typed first replaces what the
    // field was showing, which is how blanks can clear a day.
    void type(const QString& text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(window.fieldEditor(false), &press);
        }
    }
    void pressReturn()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(window.fieldEditor(false), &press);
    }

    platform::Window window;
    const PinnedNow now;
    Owner owner;
    Field* field;
    platform::TextField* other;
};

} // namespace

TEST(DateField, ReadsTypedTextWhenTheEditEndsAndShowsNearDaysAsWords)
{
    // A weekday name means its next occurrence after today, so "wed" on a Wednesday is 7 days
    // ahead and too far for a word. A month and day without a year roll forward: 10/20 was
    // yesterday, so it becomes 2027, while a written year keeps the past date.
    const struct {
        const char* typed;
        QDateTime value; // invalid: none
        const char* shown;
    } cases[] = {
        {"tom", at8(1), "Tomorrow"},
        {"TOM", at8(1), "Tomorrow"},
        {"today", at8(0), "Today"},
        {"fri", at8(2), "Friday"},
        {"wed", at8(7), "Oct 28, 2026"},
        {"10/20", QDateTime(QDate(2027, 10, 20), QTime(8, 0), Qt::LocalTime).toUTC(),
         "Oct 20, 2027"},
        {"Oct 20, 2026", at8(-1), "Oct 20, 2026"},
        {"Friday", at8(2), "Friday"},
        // Text that names no day keeps the day held; blank text clears it.
        {"3/15/25x", at8(5), "Monday"},
        {"in 3 days", at8(5), "Monday"},
        {"  ", QDateTime(), ""},
    };
    for (const auto& c : cases) {
        Form<BVMacDateField> form;
        // Starting from a held day, five days ahead, separates the outcomes: text that is read
        // changes it, unreadable text leaves Monday, and blanks empty it.
        form.field->setDateValue(at8(5));
        const LogCapture lines;
        ASSERT_TRUE(form.window.makeFirstResponder(form.field));
        form.type(QString::fromUtf8(c.typed));
        form.pressReturn();
        EXPECT_EQ(form.field->dateValue(), c.value) << c.typed;
        EXPECT_EQ(form.field->stringValue(), QString::fromUtf8(c.shown)) << c.typed;
        // Ending the edit sends the action exactly once, even where the text was not understood
        // and the day stayed the same. By then the field already shows the rewritten text.
        EXPECT_EQ(form.owner.log, QStringList{QStringLiteral("sent ") + c.shown}) << c.typed;
        EXPECT_TRUE(lines.lines().contains("[BVMacDateField sendAction:to:]"));
    }
}

TEST(DateField, ShowsAValueAt8InTheChosenStyle)
{
    Form<BVMacDateField> form;
    form.field->setDateValue(at8(0).addSecs(-7 * 3600)); // 01:00 of the day
    // The field keeps the day and resets the time: 01:00 goes in and 08:00 of the same local day
    // comes out.
    EXPECT_EQ(form.field->dateValue(), at8(0));
    EXPECT_EQ(form.field->stringValue(), QStringLiteral("Today"));
    form.field->setDateStyle(EXDateStyleFormat::Full);
    form.field->setDateValue(at8(0));
    EXPECT_EQ(form.field->stringValue(), QStringLiteral("Wednesday, October 21, 2026"));
    // The long form has to be readable again, since a field's own text is what gets parsed if an
    // edit ends on it.
    EXPECT_EQ(form.field->dateValueFromString(form.field->stringValue()), at8(0));
    form.field->setDateValue(QDateTime());
    EXPECT_EQ(form.field->stringValue(), QString());
    EXPECT_FALSE(form.field->dateValue().isValid());
}

// A row draws the text a field would show for its day before it builds the field; the text
// written for a day is kept, so it must follow the clock, the zone and the locale as the field's.
TEST(DateField, TheTextShownForADayIsTheFieldsAsTheClockZoneAndLocaleMove)
{
    // The list covers a past day, today, tomorrow, a near weekday and a far date. Thursday appears
    // at 01:00 and at 08:00, so text kept for one time must also suit the other.
    const QDateTime days[] = {at8(-3), at8(0), at8(1).addSecs(-7 * 3600), at8(1), at8(3),
                              at8(9)};
    const auto expectAsTheField = [&](const char* when) {
        for (const QDateTime& day : days) {
            // A new field for each day works its text out under the present clock, zone and
            // locale, and so serves as the reference for the kept text.
            BVMacDateField field;
            field.setDateValue(day);
            // Twice: the second is answered from what the first wrote.
            EXPECT_EQ(BVMacDateField::shownTextForDate(day), field.stringValue())
                << when << " " << qPrintable(day.toString(Qt::ISODate));
            EXPECT_EQ(BVMacDateField::shownTextForDate(day), field.stringValue()) << when;
        }
    };
    {
        const PinnedNow now(at8(0).addSecs(3600 * 14));
        expectAsTheField("Wednesday");
        EXPECT_EQ(BVMacDateField::shownTextForDate(at8(1)), QStringLiteral("Tomorrow"));
    }
    {
        // The next day "Tomorrow" is today, and Wednesday's days read otherwise.
        const PinnedNow now(at8(1).addSecs(3600 * 14));
        expectAsTheField("Thursday");
        EXPECT_EQ(BVMacDateField::shownTextForDate(at8(1)), QStringLiteral("Today"));
    }
    {
        // The clock returns to that of the first block, so only the zone and locale differ from
        // it. Text kept under the clock alone would come back in the wrong language here.
        const PinnedNow now(at8(0).addSecs(3600 * 14));
        const ZoneAndLocale elsewhere("Pacific/Kiritimati", "de_DE");
        expectAsTheField("another zone and locale");
    }
    EXPECT_EQ(BVMacDateField::shownTextForDate(QDateTime()), QString());
}

TEST(DateField, FocusOpensOneCalendarAndAPickClosesItAndSendsOnce)
{
    auto* calendars = new FakeCalendars();
    BVMacCalendarPopovers::setInstance(std::unique_ptr<BVMacCalendarPopovers>(calendars));
    Form<BVMacDateField> form;
    form.field->setDateValue(at8(3));

    ASSERT_TRUE(form.window.makeFirstResponder(form.field));
    ASSERT_TRUE(form.field->isDateChooserOverlayShown());
    // Focus has already opened the calendar; neither an explicit request nor a second focus call
    // may open another.
    form.field->showDateChooserOverlay();
    form.field->becomeFirstResponder();
    EXPECT_EQ(calendars->made, 1);
    EXPECT_EQ(calendars->dateValue, at8(3));
    EXPECT_EQ(calendars->dateDelegate, form.field);
    // It opens under the field.
    const QRect popover = form.field->dateChooserPopover()->geometry();
    // The field is 22 high, so (0, 22) is its lower left corner. It is mapped to the screen
    // because the popover's geometry is in screen coordinates.
    const QPoint fieldBottom = form.field->mapToGlobal(QPoint(0, 22));
    EXPECT_EQ(popover.top(), fieldBottom.y());
    EXPECT_EQ(popover.size(), QSize(180, 180));

    const LogCapture lines;
    // The delegate is called as a calendar would call it, with a null chooser since none exists
    // here. In this field a pick takes effect at once: the overlay closes, the value changes and
    // the action goes out while the field still has the keyboard.
    calendars->dateDelegate->didChooseDate(nullptr, at8(9));
    EXPECT_FALSE(form.field->isDateChooserOverlayShown());
    EXPECT_EQ(form.field->dateValue(), at8(9));
    EXPECT_EQ(form.owner.log, QStringList{"sent Oct 30, 2026"});
    EXPECT_EQ(lines.lines(), QStringList({"[BVMacDateField dateChooser:didChooseDate:]",
                                          "[BVMacDateField sendAction:to:]"}));
    // Leaving without typing sends nothing more; coming back opens a new calendar.
    ASSERT_TRUE(form.window.makeFirstResponder(form.other));
    EXPECT_EQ(form.owner.log.size(), 1);
    ASSERT_TRUE(form.window.makeFirstResponder(form.field));
    EXPECT_EQ(calendars->made, 2);
    ASSERT_TRUE(form.window.makeFirstResponder(form.other));
    EXPECT_FALSE(form.field->isDateChooserOverlayShown());
    BVMacCalendarPopovers::setInstance(nullptr);
}

TEST(DateOnlyField, ShowsWeekdaysOfTheComingWeekAndReadsTypedDays)
{
    // These rules differ from the other field's. Typing today's weekday means today, not next
    // week, and today and tomorrow are shown as dates. Only days further into the week get a
    // lower-case weekday name. "2/31" is no real day, so the held one stays.
    const struct {
        const char* typed;
        std::optional<EXDateOnly> value;
        const char* shown;
    } cases[] = {
        {" wednesday ", day(0), "Oct 21, 2026"},
        {"sat", day(3), "saturday"},
        {"Thu", day(1), "Oct 22, 2026"},
        {"Oct 27, 2026", day(6), "tuesday"},
        {"10/20", EXDateOnly(2027, 10, 20), "Oct 20, 2027"},
        {"2/31", day(10), "Oct 31, 2026"},
        {" ", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        Form<BVMacDateOnlyField> form;
        form.field->setDateOnlyValue(day(10));
        const LogCapture lines;
        ASSERT_TRUE(form.window.makeFirstResponder(form.field));
        form.type(QString::fromUtf8(c.typed));
        // The edit ends here by losing the keyboard and not by Return, which is what puts both
        // focus notices in the log.
        ASSERT_TRUE(form.window.makeFirstResponder(form.other));
        EXPECT_EQ(form.field->dateOnlyValue(), c.value) << c.typed;
        EXPECT_EQ(form.field->stringValue(), QString::fromUtf8(c.shown)) << c.typed;
        // The loss of focus is reported before the action, so a listener hears "unfocus" while the
        // new day has yet to be sent.
        EXPECT_EQ(form.owner.log,
                  QStringList({"focus", "unfocus", QStringLiteral("sent ") + c.shown}))
            << c.typed;
        EXPECT_TRUE(lines.lines().contains("[BVMacDateOnlyField sendAction:to:]"));
    }
    BVMacDateOnlyField full;
    // The style is set before the value, so the text is written in the long form from the start;
    // that form names the weekday and the full date even for a near day.
    full.setDateStyle(EXDateStyleFormat::Full);
    full.setDateOnlyValue(day(3));
    EXPECT_EQ(full.stringValue(), QStringLiteral("Saturday, October 24, 2026"));
}

TEST(DateOnlyField, APickShowsTheDayAndTheEndOfTheEditSendsIt)
{
    auto* calendars = new FakeCalendars();
    BVMacCalendarPopovers::setInstance(std::unique_ptr<BVMacCalendarPopovers>(calendars));
    Form<BVMacDateOnlyField> form;
    ASSERT_TRUE(form.window.makeFirstResponder(form.field));
    form.field->showDateChooserOverlay();
    EXPECT_EQ(calendars->made, 1);
    EXPECT_EQ(calendars->dateOnlyValue, std::nullopt);

    // Unlike the other date field, a pick here only changes the text. The overlay stays open and
    // nothing is sent until the keyboard moves on, so the user can pick again without sending each
    // try.
    calendars->dateOnlyDelegate->didChooseDateOnly(nullptr, day(4));
    EXPECT_TRUE(form.field->isDateChooserOverlayShown());
    EXPECT_EQ(form.field->stringValue(), QStringLiteral("sunday"));
    EXPECT_EQ(form.owner.log, QStringList{"focus"});
    ASSERT_TRUE(form.window.makeFirstResponder(form.other));
    EXPECT_FALSE(form.field->isDateChooserOverlayShown());
    // Sunday, 25 October, is now the field's value, read at the end of the edit just as typed text
    // would be.
    EXPECT_EQ(form.field->dateOnlyValue(), day(4));
    EXPECT_EQ(form.owner.log, QStringList({"focus", "unfocus", "sent sunday"}));
    BVMacCalendarPopovers::setInstance(nullptr);
}

TEST(DateOnlyField, PaintsTheFocusedBackgroundOnlyWhileFocusedAndWhenAsked)
{
    Form<BVMacDateOnlyField> form;
    const QColor fill(200, 40, 40);
    form.field->setFocusedBackgroundColor(fill);
    // Each call grabs the field anew, so the same check can follow every change of focus or
    // setting. The point (4, 4) lies within the fill, which starts 2 points in from the edge.
    const auto painted = [&form, &fill] {
        return form.field->grab().toImage().pixelColor(4, 4) == fill;
    };
    EXPECT_FALSE(painted());
    ASSERT_TRUE(form.window.makeFirstResponder(form.field));
    // The colour alone paints nothing, even with focus; the separate switch has to be on too.
    EXPECT_FALSE(painted());
    form.field->setShowFocusedBackground(true);
    EXPECT_TRUE(painted());
    EXPECT_NE(form.field->grab().toImage().pixelColor(1, 1), fill); // 2 points inside only
    ASSERT_TRUE(form.window.makeFirstResponder(form.other));
    EXPECT_FALSE(painted());
}

TEST(IconDateOnlyField, TheIconShowsAndTakesRoomOnlyWithADay)
{
    BVMacIconDateOnlyField composite(QRectF(0, 0, 150, 20));
    QImage bitmap(12, 10, QImage::Format_ARGB32);
    bitmap.fill(Qt::red);
    composite.iconView()->setImage(platform::Image(bitmap));
    // Without a day the whole composite asks for no room, although the icon already has an image.
    EXPECT_EQ(composite.preferredSize(), QSizeF(0, 0));
    composite.applyLayout();
    EXPECT_TRUE(composite.iconView()->isHidden());
    EXPECT_EQ(composite.dateOnlyField()->frame().x(), 0);

    composite.setDateOnlyValue(day(20));
    const QSizeF field = composite.dateOnlyField()->preferredSize();
    EXPECT_EQ(composite.dateOnlyField()->stringValue(), QStringLiteral("Nov 10, 2026"));
    // The width is the icon's 12, the default gap of 2 and the field's own width. The size comes
    // from the field's text, so it is read only after the day is set.
    EXPECT_EQ(composite.preferredSize(), QSizeF(12 + 2 + field.width(), field.height()));
    EXPECT_FALSE(composite.iconView()->isHidden());
    // The icon is centred in the height of 20: (20 - 10) / 2 = 5. No layout call is needed, as
    // setting the day has already placed both parts.
    EXPECT_EQ(composite.iconView()->frame(), QRectF(0, 5, 12, 10));
    // The field starts at 12 + 2 = 14 and takes the remaining 150 - 14 = 136. Its centred y is
    // rounded up to a whole point, so a height of 17 would give 1.5 and land on 2.
    EXPECT_EQ(composite.dateOnlyField()->frame(),
              QRectF(14, std::ceil((20 - field.height()) / 2), 136, field.height()));
    // Changing the gap also lays out immediately, moving the field to 12 + 5 = 17.
    composite.setGap(5);
    EXPECT_EQ(composite.dateOnlyField()->frame().x(), 17);
}
