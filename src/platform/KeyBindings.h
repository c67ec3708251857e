// The key bindings: one table from keys (Mac key code and modifier bits) to the command names
// the views act on ("moveDown:", "insertNewline:", ...), as the Mac platform's text system binds
// them. Printable characters without Command or Control become "insertText:".
#pragma once

#include "platform/Event.h"

#include <QString>

namespace platform {

class KeyBindings {
public:
    // The command a key event stands for; a null string when none is bound.
    static QString commandForEvent(const Event& event);
    // The characters of a key event as the Mac platform reports them: arrows and the other
    // function keys become the private-use characters from 0xF700; null for keys without any.
    static QString charactersForKeyCode(uint16_t keyCode);

    // Function-key characters.
    static constexpr char16_t UpArrowFunctionKey = 0xF700;
    static constexpr char16_t DownArrowFunctionKey = 0xF701;
    static constexpr char16_t LeftArrowFunctionKey = 0xF702;
    static constexpr char16_t RightArrowFunctionKey = 0xF703;
    static constexpr char16_t DeleteFunctionKey = 0xF728;
    static constexpr char16_t HomeFunctionKey = 0xF729;
    static constexpr char16_t EndFunctionKey = 0xF72B;
    static constexpr char16_t PageUpFunctionKey = 0xF72C;
    static constexpr char16_t PageDownFunctionKey = 0xF72D;
};

} // namespace platform
