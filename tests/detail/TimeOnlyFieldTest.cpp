// The time part of a date-and-time field: what a person types becomes a time of day shown in the
// short style; the field tells its owner of the focus before it reads its text.
#include "LogCapture.h"
#include "ZoneAndLocale.h"

#include "detail/BVMacTimeOnlyField.h"
#include "platform/FieldEditor.h"
#include "platform/Window.h"
#include "values/EXTimeParser.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

class Owner : public QObject,
              public platform::TextFieldDelegate,
              public BVMacTimeOnlyFieldDelegate {
public:
    void timeOnlyFieldDidGetFocus(BVMacTimeOnlyField*) override { calls << "focus"; }
    void timeOnlyFieldDidLooseFocus(BVMacTimeOnlyField* field) override
    {
        // Reads the field's text at the moment of the call: finding the text just as typed, not a
        // formatted time, shows that the owner is told before the field reads it.
        calls << QStringLiteral("lost focus with '%1'").arg(field->stringValue());
    }
    void reported(QObject* sender)
    {
        const auto value = static_cast<BVMacTimeOnlyField*>(sender)->timeOnlyValue();
        calls << QStringLiteral("action ") + (value ? value->description() : QStringLiteral("none"));
    }
    // Focus calls and actions go into one list, so a test can check their order as well as their
    // number.
    QStringList calls;
};

} // namespace

TEST(TimeOnlyField, TypedTimesBecomeTimesOfDayAndTheOwnerHearsOfTheFocusFirst)
{
    const ZoneAndLocale setting("Europe/Berlin", "en_US");
    EXTimeParser::resetForTesting();
    const LogCapture log;
    platform::Window window(QSizeF(200, 60));
    auto* field = new BVMacTimeOnlyField(QRectF(10, 10, 100, 22));
    window.contentView()->addSubview(field);
    Owner owner;
    // The same object is delegate and target: the focus calls arrive through the first, the
    // reported time through the second.
    field->setDelegate(&owner);
    field->setTarget(&owner);
    field->setAction(platform::action(&Owner::reported));

    // The order matters, since all cases run on one field and each starts with the time the last
    // one left: 13 pm gives 19:05:30 only because the case before it set that time.
    const std::pair<const char*, const char*> cases[] = {
        {"7", "action 7:00:00"},
        {"2:30 pm", "action 14:30:00"},
        {"19:05:30", "action 19:05:30"},
        {"13 pm", "action 19:05:30"}, // no time: the one held stays
        {"", "action none"},
    };
    for (const auto& [text, heard] : cases) {
        field->setStringValue(QStringLiteral("x")); // so that every edit changes the text
        owner.calls.clear();
        window.makeFirstResponder(field);
        window.fieldEditor(false)->selectAll();
        QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(window.fieldEditor(false), &erase);
        for (const QChar c : QString::fromUtf8(text)) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(window.fieldEditor(false), &press);
        }
        EXPECT_TRUE(field->hasFocusedBackground());
        // Taking the focus away ends the edit without a key such as Return; the lost-focus call
        // and then the action must follow from it.
        window.makeFirstResponder(nullptr);
        EXPECT_FALSE(field->hasFocusedBackground());
        EXPECT_EQ(owner.calls, (QStringList{"focus",
                                            QStringLiteral("lost focus with '%1'").arg(text),
                                            QString::fromUtf8(heard)}))
            << text;
    }
    // One action for each of the five cases, the unreadable 13 pm included.
    EXPECT_EQ(log.count(QStringLiteral("[BVMacTimeOnlyField sendAction:to:]")), 5);

    // Set from code: shown, nothing sent; a bare field measures 4 × 4.
    owner.calls.clear();
    field->setTimeOnlyValue(EXTimeOnly(14, 30, 0));
    EXPECT_EQ(field->stringValue().simplified(), QStringLiteral("2:30 PM"));
    EXPECT_TRUE(owner.calls.isEmpty());
    // Without a time the field has no text, so the size measured next owes nothing to a shown
    // time.
    field->setTimeOnlyValue(std::nullopt);
    EXPECT_EQ(field->preferredSize(), QSizeF(4, 4));
    EXTimeParser::resetForTesting();
}
