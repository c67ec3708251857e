// Readying the keyboard's compose table before the first key. On X11, Qt's input context reads
// the locale's compose table (thousands of sequences: several milliseconds) at the first key
// pressed into a text field, so the first key of a session waited for it and the next ones did
// not.
#pragma once

namespace platform {

// Sends the window with the keyboard one press of a key code that stands for no key, through the
// X server: the input context reads its table for it as for any first key, and the press is
// dropped before a widget or shortcut sees it. Call while a text field has the keyboard and
// nothing waits. Once per process; nothing off X11, when every key code has a symbol, or when
// the widget with the keyboard takes no text.
void readyKeyComposing();

} // namespace platform
