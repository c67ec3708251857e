// The editor lays its text out as TextLayout draws the field's text (no document margin, design
// metrics, lines including leading, the same wrapping and width), so the text stays where it was
// when editing begins.
#include "platform/FieldEditor.h"

#include "platform/KeyBindings.h"
#include "platform/KeyMap.h"
#include "platform/TextField.h"
#include "platform/Window.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

namespace platform {
namespace {

// Keys that Qt's editing handles itself even with Command (Ctrl) held.
bool isEditingShortcut(QKeyEvent* key)
{
    // Matching by StandardKey follows the platform's own bindings. A shortcut listed here is not
    // offered to the window in event(), so Copy or Undo acts on the text being edited.
    static const QKeySequence::StandardKey keys[] = {
        QKeySequence::Copy,          QKeySequence::Cut,
        QKeySequence::Paste,         QKeySequence::Undo,
        QKeySequence::Redo,          QKeySequence::SelectAll,
        QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord,
        QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord,
        QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
        QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
        QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument,
    };
    for (QKeySequence::StandardKey standard : keys)
        if (key->matches(standard))
            return true;
    return false;
}

// The command a key stands for when the field's owner gets the first say; null for others.
QString ownerCommand(QKeyEvent* key, const Event& event)
{
    // Return and Enter are tested by key alone, so they end up with the owner whatever modifiers
    // are held, and no line break is typed.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        return QStringLiteral("insertNewline:");
    const QString command = KeyBindings::commandForEvent(event);
    if (command == QLatin1String("insertTab:") || command == QLatin1String("insertBacktab:")
        || command == QLatin1String("cancelOperation:"))
        return command;
    if (key->key() == Qt::Key_Backtab)
        return QStringLiteral("insertBacktab:");
    // The null string is the "not a command" answer that event() tests with isNull(); other
    // commands from KeyBindings are dropped here and left to Qt's editing.
    return QString();
}

QTextOption::WrapMode wrapModeOf(TextField::LineBreakMode mode)
{
    switch (mode) {
    case TextField::LineBreakMode::WordWrapping:
        // A word wider than the field still breaks inside itself, so no line runs past the edge.
        return QTextOption::WrapAtWordBoundaryOrAnywhere;
    case TextField::LineBreakMode::CharWrapping:
        return QTextOption::WrapAnywhere;
    default:
        return QTextOption::NoWrap;
    }
}

// Where the character number `index` of `text` starts, in UTF-16 units (the end of the text
// past its last character).
qsizetype unitOffset(const QString& text, qsizetype index)
{
    // Walks pair by pair, since a character may take one unit or two. In "a😀b", index 2 gives 1 +
    // 2 = 3, where "b" starts. A lone surrogate counts as one, and an index past the end stops at
    // text.size().
    qsizetype offset = 0;
    for (qsizetype i = 0; i < index && offset < text.size(); ++i) {
        const bool pair = text.at(offset).isHighSurrogate() && offset + 1 < text.size()
            && text.at(offset + 1).isLowSurrogate();
        offset += pair ? 2 : 1;
    }
    return offset;
}

} // namespace

QString FieldEditor::bullets(const QString& text)
{
    // UCS-4 counts a pair as one and a lone surrogate as one, as unitOffset does.
    return QString(QStringView(text).toUcs4().size(), QChar(0x2022));
}

FieldEditor::FieldEditor(QWidget* window)
    : QPlainTextEdit(window)
    , home_(window)
{
    // Without frame, margins or scroll bars the viewport covers the whole editor, so viewport
    // positions and editor positions are the same. placeCaretAtPoint and viewportEvent rely on
    // that.
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(0, 0, 0, 0);
    document()->setDocumentMargin(0);
    document()->setUseDesignMetrics(true);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::ClickFocus);
    // Kept so that setMasked can restore the hints after a masked edit.
    plainHints_ = inputMethodHints();
    hide();
    connect(this, &QPlainTextEdit::textChanged, this, &FieldEditor::textWasChanged);
    // The document emits contentsChange before the editor emits textChanged, so secret_ is already
    // up to date when textWasChanged reads text().
    connect(document(), &QTextDocument::contentsChange, this, &FieldEditor::documentChanged);
}

TextField* FieldEditor::field() const
{
    return field_;
}

void FieldEditor::beginEditing(TextField* field, const QString& text, bool selectAll)
{
    // Moving from one field to another first ends the old edit, which also wipes a masked text.
    // Beginning again on the same field skips this and just reloads the text.
    if (field_ && field_ != field)
        endEditing();
    field_ = field;
    began_ = false;
    // The editor becomes a child of the field before followField sets its geometry, which is
    // relative to the parent. Reparenting also hides a widget, hence the show() further down.
    setParent(field);
    // A screen reader names the editor after the field it edits.
    setAccessibleName(!field->accessibleName().isEmpty() ? field->accessibleName()
                                                          : field->placeholderString());
    // Must come before replaceText, which decides by masked_ whether the document gets the text or
    // bullets.
    setMasked(field->echosBullets());
    followField();
    replaceText(text);
    if (selectAll) {
        // Qualified because the parameter selectAll hides the method of that name.
        QPlainTextEdit::selectAll();
    } else {
        moveCursor(QTextCursor::End);
    }
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void FieldEditor::followField()
{
    if (!field_)
        return;
    QPalette colours = palette();
    colours.setColor(QPalette::Text, field_->textColor());
    // Transparent backgrounds let the field's own drawing show through behind the text.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Window, Qt::transparent);
    setPalette(colours);
    setFont(field_->font());
    document()->setDefaultFont(field_->font());
    const QTextOption::WrapMode wrap = wrapModeOf(field_->lineBreakMode());
    setLineWrapMode(wrap == QTextOption::NoWrap ? NoWrap : WidgetWidth);
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(wrap);
    option.setAlignment(field_->textAlignment());
    option.setUseDesignMetrics(true);
    document()->setDefaultTextOption(option);
    // textRect is in bounds coordinates; subtracting the bounds origin gives widget coordinates.
    // The rectangle is rounded outwards to whole pixels, so x from 2.5 to 97.7 becomes 2 to 98,
    // and is then cut to the field's size.
    const QRectF text = field_->textRect().translated(-field_->boundsOrigin());
    setGeometry(text.toAlignedRect() & QRect(QPoint(0, 0), field_->QWidget::size()));
}

void FieldEditor::replaceText(const QString& text)
{
    // setPlainText signals synchronously. The flag keeps documentChanged from editing secret_,
    // which is set directly here, and textWasChanged from reporting the change to the field.
    replacing_ = true;
    if (masked_)
        secret_ = text;
    setPlainText(masked_ ? bullets(text) : text);
    replacing_ = false;
    // Read back through text(), the form textWasChanged compares with, so a later signal without a
    // real change is not reported.
    lastText_ = this->text();
}

void FieldEditor::insertText(const QString& text)
{
    if (!masked_) {
        insertPlainText(text);
        return;
    }
    // documentChanged runs inside the insertText call below and takes the real characters from
    // typing_. It is cleared afterwards so that a later insertion of the same length is not
    // mistaken for this one.
    typing_ = text;
    textCursor().insertText(bullets(text));
    typing_.clear();
}

void FieldEditor::setMasked(bool flag)
{
    if (masked_ == flag)
        return;
    masked_ = flag;
    secret_.clear();
    // Undo would bring back bullets, not the characters they stood for, so the history is off
    // while masked.
    setUndoRedoEnabled(!flag);
    setContextMenuPolicy(flag ? Qt::NoContextMenu : Qt::DefaultContextMenu);
    setInputMethodHints(flag ? plainHints_ | Qt::ImhHiddenText | Qt::ImhSensitiveData
                                   | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase
                             : plainHints_);
}

void FieldEditor::documentChanged(int position, int removed, int added)
{
    if (!masked_ || replacing_)
        return;
    // The document counts characters, the text UTF-16 units.
    const qsizetype start = unitOffset(secret_, position);
    // Removes the characters whose bullets went. With "a😀b" shown as three bullets, Backspace
    // after the second reports position 1 and one removed: units 1 to 3 go, leaving "ab".
    secret_.remove(start, unitOffset(secret_, position + removed) - start);
    if (added <= 0)
        return;
    // Matching lengths mean the bullets come from insertText. When nothing is being typed typing_
    // is empty, and its length 0 never equals a positive count.
    if (bullets(typing_).size() == added) {
        secret_.insert(start, typing_);
        return;
    }
    // Text that reached the document some other way: taken as it is, and shown as bullets
    // once the document has finished this change.
    QTextCursor arrived(document());
    arrived.setPosition(position);
    arrived.setPosition(position + added, QTextCursor::KeepAnchor);
    secret_.insert(start, arrived.selectedText().replace(QChar::ParagraphSeparator, u'\n'));
    QTimer::singleShot(0, this, [this] {
        // The edit may have ended before the timer fires; the document then no longer belongs to a
        // masked text.
        if (!masked_)
            return;
        const int caret = textCursor().position();
        replacing_ = true;
        const QString shown = bullets(secret_);
        setPlainText(shown);
        replacing_ = false;
        QTextCursor cursor = textCursor();
        // setPlainText resets the caret, so it is put back, limited to the new length. An emoji
        // arriving in an empty edit leaves the caret at 2, but a single bullet is shown, so it
        // goes to 1.
        cursor.setPosition(std::min(caret, int(shown.size())));
        setTextCursor(cursor);
    });
}

void FieldEditor::endEditing()
{
    if (!field_)
        return;
    TextField* field = field_;
    // Cleared before anything else, so the changes below are not reported to the field and a
    // nested call returns at once.
    field_ = nullptr;
    // A secure field's text goes with the edit.
    if (masked_) {
        // Runs while still masked, so both the document and secret_ are emptied. A caller that
        // wants the text has to read it before ending the edit.
        replaceText(QString());
        setMasked(false);
    }
    // The window takes the keys again before the editor goes, so Qt does not hand them on.
    if (QWidget* window = field->QWidget::window())
        window->setFocus(Qt::OtherFocusReason);
    hide();
    setParent(home_);
}

void FieldEditor::placeCaretAtPoint(const QPointF& pointInField)
{
    if (!field_)
        return;
    // The reverse of the sum in viewportEvent: with bounds origin (0, 10) and the editor at (2,
    // 3), field point (7, 17) is (5, 4) in the editor.
    const QPointF inEditor = pointInField - field_->boundsOrigin() - QPointF(pos());
    setTextCursor(cursorForPosition(inEditor.toPoint()));
}

void FieldEditor::textWasChanged()
{
    if (replacing_ || !field_)
        return;
    const QString now = text();
    // A masked edit compares the real text, so typing "b" over "a" counts as a change though the
    // bullet looks the same.
    if (now == lastText_)
        return;
    lastText_ = now;
    // The begin callback may end the edit or delete the field. This pointer still reaches the
    // field in the first case and turns null in the second.
    QPointer<TextField> field = field_;
    if (!began_) {
        began_ = true;
        field->editorDidBeginEditing();
    }
    if (field)
        field->editorDidChange();
}

bool FieldEditor::event(QEvent* event)
{
    if (!field_)
        return QPlainTextEdit::event(event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const Event keyEvent = Window::keyEvent(*key);
        // Handled here and not in keyPressEvent, because QWidget::event uses Tab and Backtab to
        // move the focus before keyPressEvent would see them.
        const QString command = ownerCommand(key, keyEvent);
        if (!command.isNull()) {
            key->accept();
            field_->editorCommand(command, keyEvent);
            // Returns without touching field_ again, since the command may have ended the edit.
            return true;
        }
        if ((keyEvent.modifierFlags() & CommandKeyMask) && !isEditingShortcut(key)) {
            Window* window = field_->window();
            if (window && window->performKeyEquivalent(keyEvent)) {
                key->accept();
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return QPlainTextEdit::event(event);
}

void FieldEditor::keyPressEvent(QKeyEvent* event)
{
    if (masked_) {
        // Accepted but not carried out, so the key neither puts bullets on the clipboard nor
        // travels on to the parent widget.
        if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
            event->accept();
            return;
        }
        const QString typed = event->text();
        const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        // Printable text goes through insertText to appear as bullets. Backspace carries a control
        // character and falls through to Qt, whose removal documentChanged then mirrors. The first
        // character is tested as a whole code point, so a surrogate pair is not judged by its
        // half.
        if (!command && !typed.isEmpty() && QChar::isPrint(typed.toUcs4().front())) {
            insertText(typed);
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void FieldEditor::inputMethodEvent(QInputMethodEvent* event)
{
    // A masked edit takes what an input method commits and shows no composition.
    if (masked_) {
        if (!event->commitString().isEmpty())
            insertText(event->commitString());
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void FieldEditor::insertFromMimeData(const QMimeData* source)
{
    if (masked_) {
        // A paste arrives here as well; Qt's version would put the readable text into the
        // document.
        if (source && source->hasText())
            insertText(source->text());
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

void FieldEditor::dragEnterEvent(QDragEnterEvent* event)
{
    // The field hears of the drag before a masked edit refuses it.
    if (field_)
        field_->editorDraggingEntered();
    if (masked_) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dragEnterEvent(event);
}

void FieldEditor::dragMoveEvent(QDragMoveEvent* event)
{
    if (field_)
        field_->editorDraggingUpdated();
    if (masked_) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dragMoveEvent(event);
}

void FieldEditor::dropEvent(QDropEvent* event)
{
    if (masked_) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dropEvent(event);
}

bool FieldEditor::viewportEvent(QEvent* event)
{
    // A scroll area receives its mouse events through the viewport, so presses are caught here and
    // not in event().
    const bool press = event->type() == QEvent::MouseButtonPress
                       || event->type() == QEvent::MouseButtonDblClick;
    if (field_ && press) {
        // The owner hears of every click on the field, also while it is being edited.
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF inField = mouse->position() + QPointF(pos()) + field_->boundsOrigin();
        Event down(Event::Type::LeftMouseDown, field_->convertPointToView(inField, nullptr),
                   KeyMap::modifierFlags(mouse->modifiers()));
        down.setClickCount(event->type() == QEvent::MouseButtonDblClick ? 2 : 1);
        field_->editorMouseDown(down);
        // The owner may have ended the edit in response; the press is then used up, as the editor
        // is already hidden.
        if (!field_)
            return true;
    }
    return QPlainTextEdit::viewportEvent(event);
}

} // namespace platform
