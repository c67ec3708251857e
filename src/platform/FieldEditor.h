// The field editor: the one text editor of a window that lies over the text field being edited,
// built on Qt's own text editing (input methods, clipboard, undo). Stands in for the Mac
// platform's field editor. For a secure field it shows bullets and keeps the text to itself.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>

namespace platform {

class TextField;

class FieldEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    // Hidden, not editing; parented to `window` until a field takes it.
    explicit FieldEditor(QWidget* window);

    // The field being edited; null when none.
    TextField* field() const;
    // Lies over field's text, takes its font, colours, alignment and wrapping and `text`, and
    // takes the keyboard. selectAll selects the whole text, else the caret goes to the end.
    void beginEditing(TextField* field, const QString& text, bool selectAll);
    // Leaves the field (the field keeps the text it reads first) and hands the keyboard back to
    // the window. Nothing happens when not editing.
    void endEditing();
    // Follows the field's frame, font and colours after they changed during the edit.
    void followField();
    // The whole text as plain text.
    QString text() const { return masked_ ? secret_ : toPlainText(); }
    // Masked while it edits a field that echoes bullets: the document holds a bullet for each
    // character and the text lives only in the editor's own copy, so copying, dragging, the
    // accessibility tree and input methods see bullets at most. Undo, drops, the context menu,
    // Copy and Cut are off meanwhile, and input methods are told the text is sensitive.
    bool isMasked() const { return masked_; }
    // Types `text` over the selection, as a person would (as bullets when masked).
    void insertText(const QString& text);
    // One bullet for each character of `text` (a character beyond the basic plane, two UTF-16
    // units, is one bullet, and Backspace removes it whole).
    static QString bullets(const QString& text);
    // Replaces the text without reporting a change (the field's own setStringValue).
    void replaceText(const QString& text);
    // Moves the caret to a point of the field (the field's bounds coordinates).
    void placeCaretAtPoint(const QPointF& pointInField);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void textWasChanged();
    void setMasked(bool flag);
    // Keeps the masked text in step with the bullets of the document.
    void documentChanged(int position, int removed, int added);

    QPointer<TextField> field_;
    QPointer<QWidget> home_;
    QString lastText_;
    bool began_ = false;
    bool replacing_ = false;
    bool masked_ = false;
    // The text of a masked edit, and the text being typed as bullets right now.
    QString secret_;
    QString typing_;
    Qt::InputMethodHints plainHints_;
};

} // namespace platform
