// Moving selected rows, which the Mac platform leaves unbound, is Option-Command-Up and
// Option-Command-Down (Alt+Ctrl+arrows here).
#include "platform/KeyBindings.h"

#include "platform/KeyMap.h"

#include <QHash>

namespace platform {
namespace {

// Turns key events into command names with one hash lookup, and falls back to text insertion for
// events the table does not hold. Key code and modifiers are packed into a single number by the
// same function when the table is filled and when it is searched, so both sides agree on which
// modifier bits count. A second, separate table goes from key codes to characters; the
// function-key characters it gives lie in the range the text fallback refuses.
constexpr uint64_t kShift = ShiftKeyMask;
constexpr uint64_t kOption = OptionKeyMask;
constexpr uint64_t kCommand = CommandKeyMask;
constexpr uint64_t kControl = ControlKeyMask;
constexpr uint64_t kRelevant = kShift | kOption | kCommand | kControl;

// The modifier masks are bits 17 to 20, so they never overlap the key code, which starts at bit
// 32: Shift-Up is 126 << 32 | 1 << 17. Bits outside kRelevant are dropped, so an arrow that also
// carries NumericPadKeyMask finds the same entry.
uint64_t bindingKey(uint16_t keyCode, uint64_t modifiers)
{
    return (uint64_t(keyCode) << 32) | (modifiers & kRelevant);
}

const QHash<uint64_t, QString>& table()
{
    using namespace KeyCode;
    // The four modifiers must match exactly: Option-Up has no entry although Up and
    // Option-Command-Up do.
    static const QHash<uint64_t, QString> bindings = {
        {bindingKey(UpArrow, 0), QStringLiteral("moveUp:")},
        {bindingKey(DownArrow, 0), QStringLiteral("moveDown:")},
        {bindingKey(LeftArrow, 0), QStringLiteral("moveLeft:")},
        {bindingKey(RightArrow, 0), QStringLiteral("moveRight:")},
        {bindingKey(UpArrow, kShift), QStringLiteral("moveUpAndModifySelection:")},
        {bindingKey(DownArrow, kShift), QStringLiteral("moveDownAndModifySelection:")},
        {bindingKey(LeftArrow, kShift), QStringLiteral("moveLeftAndModifySelection:")},
        {bindingKey(RightArrow, kShift), QStringLiteral("moveRightAndModifySelection:")},
        {bindingKey(UpArrow, kCommand), QStringLiteral("moveToBeginningOfDocument:")},
        {bindingKey(DownArrow, kCommand), QStringLiteral("moveToEndOfDocument:")},
        {bindingKey(UpArrow, kOption | kCommand), QStringLiteral("moveSelectedRowsUp:")},
        {bindingKey(DownArrow, kOption | kCommand), QStringLiteral("moveSelectedRowsDown:")},
        {bindingKey(Return, 0), QStringLiteral("insertNewline:")},
        {bindingKey(Return, kShift), QStringLiteral("insertNewline:")},
        {bindingKey(KeypadEnter, 0), QStringLiteral("insertNewline:")},
        {bindingKey(Tab, 0), QStringLiteral("insertTab:")},
        {bindingKey(Tab, kShift), QStringLiteral("insertBacktab:")},
        {bindingKey(Escape, 0), QStringLiteral("cancelOperation:")},
        {bindingKey(Delete, 0), QStringLiteral("deleteBackward:")},
        {bindingKey(Delete, kShift), QStringLiteral("deleteBackward:")},
        {bindingKey(ForwardDelete, 0), QStringLiteral("deleteForward:")},
        {bindingKey(0 /* A */, kCommand), QStringLiteral("selectAll:")},
        {bindingKey(Home, 0), QStringLiteral("scrollToBeginningOfDocument:")},
        {bindingKey(End, 0), QStringLiteral("scrollToEndOfDocument:")},
        {bindingKey(PageUp, 0), QStringLiteral("scrollPageUp:")},
        {bindingKey(PageDown, 0), QStringLiteral("scrollPageDown:")},
    };
    return bindings;
}

} // namespace

QString KeyBindings::commandForEvent(const Event& event)
{
    const QString bound = table().value(bindingKey(event.keyCode(), event.modifierFlags()));
    // A missing key makes value() return a null string, which is how an unbound key is told from a
    // bound one.
    if (!bound.isNull())
        return bound;
    const QString text = event.characters();
    // Shift and Option may take part in typing, so only Command and Control rule text out. The
    // first character decides for the whole string; a control character such as '\r' is not
    // printable, so Option-Return, which has no binding, inserts nothing.
    if ((event.modifierFlags() & (kCommand | kControl)) == 0 && !text.isEmpty()
        && text.at(0).isPrint() && (text.at(0).unicode() < 0xF700 || text.at(0).unicode() > 0xF8FF))
        return QStringLiteral("insertText:");
    return QString();
}

QString KeyBindings::charactersForKeyCode(uint16_t keyCode)
{
    using namespace KeyCode;
    // The two Enter keys stay distinguishable here ('\r' and 0x03) although both are bound to the
    // same command.
    static const QHash<uint16_t, char16_t> characters = {
        {UpArrow, UpArrowFunctionKey},     {DownArrow, DownArrowFunctionKey},
        {LeftArrow, LeftArrowFunctionKey}, {RightArrow, RightArrowFunctionKey},
        {ForwardDelete, DeleteFunctionKey}, {Home, HomeFunctionKey},
        {End, EndFunctionKey},             {PageUp, PageUpFunctionKey},
        {PageDown, PageDownFunctionKey},   {Return, u'\r'},
        {KeypadEnter, u'\x03'},            {Tab, u'\t'},
        {Escape, u'\x1b'},                 {Delete, u'\x7f'},
    };
    const auto found = characters.constFind(keyCode);
    return found == characters.constEnd() ? QString() : QString(QChar(*found));
}

} // namespace platform
