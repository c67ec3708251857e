// The text sits 2 points in from the left and right edges (4 in all, the allowance the
// toolkit's measuring makes), and 2 in from the top and bottom when bordered.
#include "platform/TextField.h"

#include "platform/FieldEditor.h"
#include "platform/Font.h"
#include "platform/StandardColors.h"
#include "platform/Window.h"

#include <QApplication>
#include <QPainter>

namespace platform {
namespace {

// Together with truncationOf this splits one mode into two settings, of which at most one is not
// None; Clipping gives None for both.
TextLayout::Wrapping wrappingOf(TextField::LineBreakMode mode)
{
    switch (mode) {
    case TextField::LineBreakMode::WordWrapping:
        return TextLayout::Wrapping::Word;
    case TextField::LineBreakMode::CharWrapping:
        return TextLayout::Wrapping::Character;
    default:
        return TextLayout::Wrapping::None;
    }
}

TextLayout::Truncation truncationOf(TextField::LineBreakMode mode)
{
    switch (mode) {
    case TextField::LineBreakMode::TruncatingHead:
        return TextLayout::Truncation::Head;
    case TextField::LineBreakMode::TruncatingMiddle:
        return TextLayout::Truncation::Middle;
    case TextField::LineBreakMode::TruncatingTail:
        return TextLayout::Truncation::Tail;
    default:
        return TextLayout::Truncation::None;
    }
}

// AlignAbsolute holds Left and Right to their physical sides, which Qt would otherwise swap in a
// right-to-left layout. Natural leaves it out so that the text does follow the layout direction.
Qt::Alignment qtAlignment(TextField::Alignment alignment)
{
    switch (alignment) {
    case TextField::Alignment::Left:
        return Qt::AlignLeft | Qt::AlignAbsolute;
    case TextField::Alignment::Right:
        return Qt::AlignRight | Qt::AlignAbsolute;
    case TextField::Alignment::Center:
        return Qt::AlignHCenter;
    case TextField::Alignment::Justified:
        return Qt::AlignJustify;
    case TextField::Alignment::Natural:
        break;
    }
    return Qt::AlignLeading;
}

} // namespace

TextField::TextField(const QRectF& frame)
    : View(frame)
    , stringValue_(QLatin1String(""))
    , font_(Font::systemFont(13))
    , textColor_(StandardColors::black())
    , backgroundColor_(StandardColors::white())
{
}

TextField::~TextField()
{
    // The editor is a child widget of the field while it edits: hand it back to its window
    // rather than have it deleted with the field.
    if (FieldEditor* editor = currentEditor())
        editor->endEditing();
}

// During an edit the typed text lives in the editor alone; stringValue_ keeps the text from the
// start of the edit, or the last one set since, and discardEditing goes back to it.
QString TextField::stringValue() const
{
    if (FieldEditor* editor = currentEditor())
        return editor->text();
    return stringValue_;
}

void TextField::setStringValue(const QString& value)
{
    FieldEditor* editor = currentEditor();
    // The same text again draws nothing new; while editing, it still resets the editor's text.
    if (!editor && value == stringValue_)
        return;
    // The stored text changes during an edit as well, so it becomes what discardEditing restores:
    // an edit begun on "a", then set to "b" and typed on to "bc", goes back to "b".
    stringValue_ = value.isNull() ? QLatin1String("") : value;
    if (editor)
        editor->replaceText(stringValue_);
    setNeedsDisplay();
}

void TextField::setEditable(bool flag)
{
    editable_ = flag;
    // A field with the focus gives it up through its window. Otherwise finishEditing ends the edit
    // directly, which keeps the text but sends neither the action nor the delegate's end report.
    if (!flag && currentEditor()) {
        if (Window* w = window(); w && w->firstResponder() == this)
            w->makeFirstResponder(nullptr);
        else
            finishEditing();
    }
}

void TextField::setFont(const QFont& font)
{
    if (font_ == font)
        return;
    font_ = font;
    // A running edit is drawn by the editor, so repainting the field alone would leave the typed
    // text in the old font.
    if (FieldEditor* editor = currentEditor())
        editor->followField();
    setNeedsDisplay();
}

void TextField::setTextColor(const QColor& color)
{
    if (textColor_ == color)
        return;
    textColor_ = color;
    if (FieldEditor* editor = currentEditor())
        editor->followField();
    setNeedsDisplay();
}

void TextField::setBackgroundColor(const QColor& color)
{
    if (backgroundColor_ == color)
        return;
    backgroundColor_ = color;
    setNeedsDisplay();
}

void TextField::setDrawsBackground(bool flag)
{
    if (drawsBackground_ == flag)
        return;
    drawsBackground_ = flag;
    setNeedsDisplay();
}

void TextField::setBordered(bool flag)
{
    if (bordered_ == flag)
        return;
    bordered_ = flag;
    setNeedsDisplay();
}

void TextField::setAlignment(Alignment alignment)
{
    if (alignment_ == alignment)
        return;
    alignment_ = alignment;
    setNeedsDisplay();
}

void TextField::setLineBreakMode(LineBreakMode mode)
{
    if (lineBreakMode_ == mode)
        return;
    lineBreakMode_ = mode;
    setNeedsDisplay();
}

// This replaces the whole mode: true turns character wrapping into word wrapping, and false turns
// a truncating mode into clipping.
void TextField::setWraps(bool flag)
{
    setLineBreakMode(flag ? LineBreakMode::WordWrapping : LineBreakMode::Clipping);
}

QSizeF TextField::boundingSizeOfText(const QString& text, double width) const
{
    return TextLayout::boundingSize(text, font_, width, wrappingOf(lineBreakMode_),
                                    truncationOf(lineBreakMode_));
}

QRectF TextField::textRect() const
{
    // With bounds of (0, 0, 100, 20) a bordered field gives (2, 2, 96, 16), and one without a
    // border (2, 0, 96, 20).
    const double vertical = bordered_ ? 2 : 0;
    return bounds().adjusted(2, vertical, -2, -vertical);
}

Qt::Alignment TextField::textAlignment() const
{
    return qtAlignment(alignment_);
}

bool TextField::sendAction()
{
    // The qualifier is needed: inside the class the plain name finds this member, which hides the
    // free function.
    return platform::sendAction(action_, target_, this);
}

// The window's editor can move on to another field while editor_ still points to it, so the
// pointer alone proves nothing; the editor must also name this field as its own. The QPointer
// covers an editor that was deleted.
FieldEditor* TextField::currentEditor() const
{
    return editor_ && editor_->field() == this ? editor_.data() : nullptr;
}

bool TextField::acceptsFirstResponder() const
{
    return editable_;
}

// editor_ and editChanged_ are set before beginEditing, so anything that call reports back finds
// this edit in place and not yet changed.
bool TextField::becomeFirstResponder()
{
    Window* w = window();
    if (!w || !editable_)
        return false;
    FieldEditor* editor = w->fieldEditor(true);
    editor_ = editor;
    editChanged_ = false;
    editor->beginEditing(this, stringValue_, true);
    update();
    return true;
}

// finishEditing has stored the text and let go of the editor before the report goes out, so a
// delegate that asks for stringValue() gets the final text. The answer is true in either case: the
// field never holds on to the focus.
bool TextField::resignFirstResponder()
{
    if (finishEditing())
        textDidEndEditing();
    return true;
}

bool TextField::discardEditing()
{
    FieldEditor* editor = currentEditor();
    if (!editor)
        return false;
    editor->replaceText(stringValue_);
    // Cleared after the text is put back, so that nothing reported during the replacement counts
    // as a change.
    editChanged_ = false;
    return true;
}

bool TextField::finishEditing()
{
    FieldEditor* editor = currentEditor();
    if (!editor)
        return false;
    // The text must be read before endEditing releases the editor from this field. Reporting is
    // left to the caller: resignFirstResponder does it, setEditable does not.
    stringValue_ = editor->text();
    editor->endEditing();
    editor_ = nullptr;
    update();
    return true;
}

void TextField::insertNewlineIgnoringFieldEditor()
{
    if (FieldEditor* editor = currentEditor())
        editor->insertText(QStringLiteral("\n"));
}

void TextField::mouseDown(const Event& event)
{
    Window* w = window();
    if (!editable_ || !w) {
        View::mouseDown(event);
        return;
    }
    // Taking the focus starts the edit through becomeFirstResponder, so the editor is looked up
    // anew afterwards; a field already being edited skips this and only moves its caret.
    if (!currentEditor() && !w->makeFirstResponder(this))
        return;
    if (FieldEditor* editor = currentEditor())
        editor->placeCaretAtPoint(convertPointFromView(event.locationInWindow(), nullptr));
}

void TextField::setFrameSize(const QSizeF& size)
{
    // The base class goes first, so that the editor follows the field's new size and not the old
    // one.
    View::setFrameSize(size);
    if (FieldEditor* editor = currentEditor())
        editor->followField();
}

void TextField::textDidBeginEditing()
{
    if (delegate_)
        delegate_->controlTextDidBeginEditing(this);
}

void TextField::textDidChange()
{
    if (delegate_)
        delegate_->controlTextDidChange(this);
}

void TextField::textDidEndEditing()
{
    // The action runs outside code that may delete this field; the weak pointer is tested before
    // delegate_ is read again.
    QPointer<TextField> self(this);
    // A field left without typing reports nothing (an untouched new row stays uncommitted).
    if (sendsActionOnEndEditing_ && editChanged_)
        sendAction();
    if (self && delegate_)
        delegate_->controlTextDidEndEditing(this);
}

// The delegate comes first and can stop the default. The result is true for every command that got
// as far as a default, and false only when there is no window to act on.
bool TextField::doCommandInEditor(const QString& command, const Event& event)
{
    if (delegate_ && delegate_->doCommandBySelector(this, command))
        return true;
    Window* w = window();
    if (!w)
        return false;
    if (command == QLatin1String("insertNewline:")) {
        // The delegate may have moved the focus while declining the command; in that case the new
        // first responder is left alone.
        if (w->firstResponder() == this)
            w->makeFirstResponder(nullptr);
    } else if (command == QLatin1String("insertTab:")) {
        w->selectNextKeyView();
    } else if (command == QLatin1String("insertBacktab:")) {
        w->selectPreviousKeyView();
    } else {
        View::keyDown(event);
    }
    return true;
}

void TextField::editorMouseDown(const Event&)
{
}

void TextField::drawRect(QPainter& painter, const QRectF&)
{
    const QRectF all = bounds();
    if (drawsBackground_ && backgroundColor_.isValid())
        painter.fillRect(all, backgroundColor_);
    if (bordered_) {
        painter.save();
        painter.setPen(QPen(StandardColors::controlBorder(), 1));
        painter.setBrush(Qt::NoBrush);
        // A one-point pen is centred on its path, so the half-point inset keeps the line inside
        // the bounds: at a width of 100 the left edge covers 0 to 1 and the right edge 99 to 100.
        painter.drawRect(all.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.restore();
    }
    // While editing, the editor draws the text in the same place.
    if (currentEditor())
        return;
    const bool placeholder = stringValue_.isEmpty() && !placeholderString_.isEmpty();
    // Bullets stand in for the stored value only; a placeholder is shown as readable text even in
    // a secure field.
    const QString shown = echosBullets_ ? FieldEditor::bullets(stringValue_) : stringValue_;
    drawText(painter, textRect(), placeholder ? placeholderString_ : shown, font_,
             placeholder && placeholderColor_.isValid() ? placeholderColor_ : textColor_,
             alignment_, lineBreakMode_);
}

void TextField::drawText(QPainter& painter, const QRectF& rect, const QString& text,
                         const QFont& font, const QColor& color, Alignment alignment,
                         LineBreakMode lineBreakMode)
{
    // The mode is translated by the same two functions as in boundingSizeOfText, so measured and
    // drawn text break alike.
    TextLayout::draw(painter, rect, text, font, color, qtAlignment(alignment),
                     wrappingOf(lineBreakMode), truncationOf(lineBreakMode));
}

void TextField::setEchosBullets(bool flag)
{
    if (echosBullets_ == flag)
        return;
    echosBullets_ = flag;
    setNeedsDisplay();
}

void TextField::setPlaceholderString(const QString& text)
{
    if (placeholderString_ == text)
        return;
    placeholderString_ = text;
    setNeedsDisplay();
}

// An invalid colour, which is the initial state, makes drawRect fall back to the text colour.
void TextField::setPlaceholderColor(const QColor& color)
{
    if (placeholderColor_ == color)
        return;
    placeholderColor_ = color;
    setNeedsDisplay();
}

// Only sounds the bell; putting the kept value back on show is up to the caller.
void TextField::refuseTypedText()
{
    QApplication::beep();
}

} // namespace platform
