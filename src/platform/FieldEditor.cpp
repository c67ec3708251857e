// The editor lays its text out as TextLayout draws the field's text (no document margin, design
// metrics, lines including leading, the same wrapping and width), so the text stays where it was
// when editing begins.
#include "platform/FieldEditor.h"

#include "platform/KeyBindings.h"
#include "platform/KeyMap.h"
#include "platform/TextField.h"
#include "platform/Window.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextDocument>

namespace platform {
namespace {

// Keys that Qt's editing handles itself even with Command (Ctrl) held.
bool isEditingShortcut(QKeyEvent* key)
{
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
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        return QStringLiteral("insertNewline:");
    const QString command = KeyBindings::commandForEvent(event);
    if (command == QLatin1String("insertTab:") || command == QLatin1String("insertBacktab:")
        || command == QLatin1String("cancelOperation:"))
        return command;
    if (key->key() == Qt::Key_Backtab)
        return QStringLiteral("insertBacktab:");
    return QString();
}

QTextOption::WrapMode wrapModeOf(TextField::LineBreakMode mode)
{
    switch (mode) {
    case TextField::LineBreakMode::WordWrapping:
        return QTextOption::WrapAtWordBoundaryOrAnywhere;
    case TextField::LineBreakMode::CharWrapping:
        return QTextOption::WrapAnywhere;
    default:
        return QTextOption::NoWrap;
    }
}

} // namespace

FieldEditor::FieldEditor(QWidget* window)
    : QPlainTextEdit(window)
    , home_(window)
{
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
    hide();
    connect(this, &QPlainTextEdit::textChanged, this, &FieldEditor::textWasChanged);
}

TextField* FieldEditor::field() const
{
    return field_;
}

void FieldEditor::beginEditing(TextField* field, const QString& text, bool selectAll)
{
    if (field_ && field_ != field)
        endEditing();
    field_ = field;
    began_ = false;
    setParent(field);
    followField();
    replaceText(text);
    if (selectAll) {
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
    const QRectF text = field_->textRect().translated(-field_->boundsOrigin());
    setGeometry(text.toAlignedRect() & QRect(QPoint(0, 0), field_->QWidget::size()));
}

void FieldEditor::replaceText(const QString& text)
{
    replacing_ = true;
    setPlainText(text);
    replacing_ = false;
    lastText_ = toPlainText();
}

void FieldEditor::endEditing()
{
    if (!field_)
        return;
    TextField* field = field_;
    field_ = nullptr;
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
    const QPointF inEditor = pointInField - field_->boundsOrigin() - QPointF(pos());
    setTextCursor(cursorForPosition(inEditor.toPoint()));
}

void FieldEditor::textWasChanged()
{
    if (replacing_ || !field_)
        return;
    const QString now = toPlainText();
    if (now == lastText_)
        return;
    lastText_ = now;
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
        const QString command = ownerCommand(key, keyEvent);
        if (!command.isNull()) {
            key->accept();
            field_->editorCommand(command, keyEvent);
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

bool FieldEditor::viewportEvent(QEvent* event)
{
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
        if (!field_)
            return true;
    }
    return QPlainTextEdit::viewportEvent(event);
}

} // namespace platform
