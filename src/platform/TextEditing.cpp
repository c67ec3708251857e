/*
 * Answers whether an Edit menu command can act on a widget, and runs it. stateOf reads the widget
 * into an EditorState, or yields nothing when it is not one of Qt's text editors; allows decides
 * from that state alone, and performTextEditCommand then calls the matching slot by name. Nothing
 * is kept between calls, so each answer holds just for the moment it is asked.
 */
#include "platform/TextEditing.h"

#include "platform/FieldEditor.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>

#include <optional>

namespace platform {
namespace {

// What a command needs to know of an editor, read alike from each of Qt's three editors.
struct EditorState {
    // The states below are filled by position, so a member moved or inserted here shifts the
    // values without a compile error between bools.
    bool readOnly = true;
    bool undo = false;
    bool redo = false;
    bool selection = false;
    bool secret = false;
};

// A template because QPlainTextEdit and QTextEdit offer these calls without a common base that
// declares them. It reports secret as false; stateOf corrects that for a masked field.
template <typename TextView>
EditorState documentEditorState(const TextView& view)
{
    const QTextDocument* document = view.document();
    return {view.isReadOnly(), document->isUndoAvailable(), document->isRedoAvailable(),
            view.textCursor().hasSelection(), false};
}

std::optional<EditorState> stateOf(QWidget* editor)
{
    // Any echo mode but Normal counts as secret, so a field that shows nothing at all is covered
    // too.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        return EditorState{line->isReadOnly(), line->isUndoAvailable(), line->isRedoAvailable(),
                           line->hasSelectedText(), line->echoMode() != QLineEdit::Normal};
    if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
        EditorState state = documentEditorState(*plain);
        if (auto* field = qobject_cast<FieldEditor*>(plain))
            state.secret = field->isMasked();
        return state;
    }
    if (auto* rich = qobject_cast<QTextEdit*>(editor))
        return documentEditorState(*rich);
    return std::nullopt;
}

// Secret text blocks Undo, Redo, Cut and Copy but not Paste, which only puts text in. A read-only
// editor with a selection allows Copy and SelectAll and refuses the rest.
bool allows(const EditorState& state, TextEditCommand command)
{
    switch (command) {
    case TextEditCommand::Undo:
        return !state.readOnly && !state.secret && state.undo;
    case TextEditCommand::Redo:
        return !state.readOnly && !state.secret && state.redo;
    case TextEditCommand::Cut:
        return !state.readOnly && !state.secret && state.selection;
    case TextEditCommand::Copy:
        return !state.secret && state.selection;
    case TextEditCommand::Paste:
        return !state.readOnly;
    case TextEditCommand::SelectAll:
        return true;
    }
    return false;
}

// The names are looked up at run time, so a misspelt one compiles and only fails when the command
// is used.
const char* slotOf(TextEditCommand command)
{
    switch (command) {
    case TextEditCommand::Undo:
        return "undo";
    case TextEditCommand::Redo:
        return "redo";
    case TextEditCommand::Cut:
        return "cut";
    case TextEditCommand::Copy:
        return "copy";
    case TextEditCommand::Paste:
        return "paste";
    case TextEditCommand::SelectAll:
        return "selectAll";
    }
    return "";
}

} // namespace

QWidget* focusedTextEditor()
{
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->isVisible() && stateOf(focus) ? focus : nullptr;
}

bool canPerformTextEditCommand(TextEditCommand command, QWidget* editor)
{
    const std::optional<EditorState> state = editor ? stateOf(editor) : std::nullopt;
    return state && allows(*state, command);
}

bool performTextEditCommand(TextEditCommand command, QWidget* editor)
{
    // Checked again here, so a caller need not ask first. A true result below means that the slot
    // was called, not that the text changed.
    if (!canPerformTextEditCommand(command, editor))
        return false;
    // Each of the three editors has these as slots; a paste into a masked field goes through
    // its own insertion, which keeps the text out of the document.
    return QMetaObject::invokeMethod(editor, slotOf(command));
}

} // namespace platform
