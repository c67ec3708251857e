// The Edit menu's text commands (Undo, Redo, Cut, Copy, Paste, Select All) for whichever text
// editor has the keyboard: a field being edited, a notes view, a search or preference field.
#pragma once

class QWidget;

namespace platform {

enum class TextEditCommand { Undo, Redo, Cut, Copy, Paste, SelectAll };

// The text editor with the keyboard focus; null when the focus is elsewhere.
QWidget* focusedTextEditor();
// Whether the command can act on `editor` now: Undo and Redo when there is a step, Cut and Copy
// on a selection (never on a masked or password field's text), Undo, Redo, Cut and Paste only
// where the text can change. Never on a null editor or a widget that does not edit text.
bool canPerformTextEditCommand(TextEditCommand command, QWidget* editor);
// Runs the command on `editor`, as its key would; false when it cannot act.
bool performTextEditCommand(TextEditCommand command, QWidget* editor);

} // namespace platform
