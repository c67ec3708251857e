// The key-combination field: what it shows, when it records, which combinations it takes, and
// that Escape, leaving it or a refused combination keep what it had.
#include "platform/KeyMap.h"
#include "platform/ShortcutField.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

using platform::ShortcutField;

namespace {

// The rows below show how these masks pair with Qt's modifiers and with the shown text: Cmd stands
// for Qt's Control and reads "Ctrl", Ctl reads "Super", Opt reads "Alt" and Sft reads "Shift".
constexpr uint64_t Cmd = platform::CommandKeyMask;
constexpr uint64_t Ctl = platform::ControlKeyMask;
constexpr uint64_t Opt = platform::OptionKeyMask;
constexpr uint64_t Sft = platform::ShiftKeyMask;

// Delivers the event straight to the widget before returning, so a test needs neither keyboard
// focus nor a running event loop, and the event can live on the stack.
void press(QWidget& widget, int key, Qt::KeyboardModifiers modifiers, const QString& text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&widget, &event);
}

void click(QWidget& widget)
{
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Totals of what the field emitted; the tests compare them after each step, so they are never
// reset between recordings.
struct Recorded {
    QList<std::pair<uint16_t, uint64_t>> changes;
    int started = 0;
    int ended = 0;
};

// The connected lambdas hold a reference to recorded, so it must be alive whenever the field
// emits.
Recorded& watch(ShortcutField& field, Recorded& recorded)
{
    QObject::connect(&field, &ShortcutField::keyComboDidChange, [&](uint16_t code, uint64_t f) {
        recorded.changes.append({code, f});
    });
    QObject::connect(&field, &ShortcutField::recordingStarted, [&] { ++recorded.started; });
    QObject::connect(&field, &ShortcutField::recordingEnded, [&] { ++recorded.ended; });
    return recorded;
}

} // namespace

TEST(ShortcutField, DescribesStoredCombinationsInLinuxNotation)
{
    const struct {
        uint16_t code;
        uint64_t flags;
        const char* text;
    } cases[] = {
        {47, Cmd | Ctl, "Ctrl+Super+."}, // the stored default
        {17, Cmd | Opt, "Ctrl+Alt+T"},
        {14, Cmd | Sft, "Ctrl+Shift+E"},
        {18, Opt, "Alt+1"},
        {49, Ctl, "Super+Space"},
        {122, Cmd, "Ctrl+F1"},
        {0xFFF0, Cmd, ""}, // no such key
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShortcutField::describe(c.code, c.flags), QLatin1String(c.text)) << c.text;
        // An unknown code must give an empty sequence as well as empty text: for 0xFFF0 both sides
        // are true, for the other rows both are false.
        EXPECT_EQ(ShortcutField::keySequence(c.code, c.flags).isEmpty(), *c.text == 0);
    }
}

TEST(ShortcutField, AClickRecordsTheNextCombinationWithAModifier)
{
    ShortcutField field;
    // Set before watch() connects, so this assignment cannot count as a recorded change.
    field.setKeyCombo(47, Cmd | Ctl);
    Recorded recorded;
    watch(field, recorded);
    // Typing without recording changes nothing.
    press(field, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(recorded.changes.isEmpty());

    click(field);
    EXPECT_TRUE(field.isRecording());
    EXPECT_EQ(recorded.started, 1);
    // Modifiers alone, a plain key and a shifted key wait for more.
    press(field, Qt::Key_Control, Qt::ControlModifier);
    press(field, Qt::Key_T, Qt::NoModifier, QStringLiteral("t"));
    press(field, Qt::Key_T, Qt::ShiftModifier, QStringLiteral("T"));
    EXPECT_TRUE(field.isRecording());
    EXPECT_TRUE(recorded.changes.isEmpty());
    // Control with Alt completes the recording: Key_T becomes code 17, Control becomes Cmd and Alt
    // becomes Opt, the same pair that the table above describes as "Ctrl+Alt+T".
    press(field, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(field.isRecording());
    // An assertion that stops the test, because the next line indexes the list.
    ASSERT_EQ(recorded.changes.size(), 1);
    EXPECT_EQ(recorded.changes[0], std::make_pair(uint16_t(17), Cmd | Opt));
    EXPECT_EQ(field.keyCode(), 17);
    EXPECT_EQ(field.modifierFlags(), Cmd | Opt);
    EXPECT_EQ(recorded.ended, 1);
    // Shift with another modifier is kept: Ctrl+Shift+> is the key of "." with Shift.
    click(field);
    // Qt names the shifted symbol, not the key, so the field has to lead ">" back to code 47 and
    // still keep Shift in the flags.
    press(field, Qt::Key_Greater, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral(">"));
    EXPECT_EQ(field.keyCode(), 47);
    EXPECT_EQ(field.modifierFlags(), Cmd | Sft);
}

TEST(ShortcutField, EscapeLeavingOrARefusalKeepTheCombination)
{
    ShortcutField field;
    field.setKeyCombo(47, Cmd | Ctl);
    Recorded recorded;
    watch(field, recorded);
    // An empty string accepts the combination, and other text refuses it and is the reason shown.
    // Here only code 45 with exactly Cmd is refused.
    field.setRefusal([](uint16_t code, uint64_t flags, const QKeySequence&) {
        return code == 45 && flags == Cmd ? QStringLiteral("Used by “New Task”") : QString();
    });

    click(field);
    press(field, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(field.isRecording());
    EXPECT_EQ(recorded.ended, 1);

    click(field);
    // A refusal leaves the field recording, so another combination can follow at once; it
    // therefore takes cancelRecording() to end this round.
    press(field, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(field.isRecording());
    EXPECT_EQ(field.refusedReason(), QStringLiteral("Used by “New Task”"));
    field.cancelRecording();

    EXPECT_EQ(field.keyCode(), 47);
    EXPECT_EQ(field.modifierFlags(), Cmd | Ctl);
    EXPECT_TRUE(recorded.changes.isEmpty());
    // Two clicks gave two starts, and Escape and cancelRecording() gave one end each, so starts
    // and ends stay paired even when nothing is recorded.
    EXPECT_EQ(recorded.started, 2);
    EXPECT_EQ(recorded.ended, 2);
}
