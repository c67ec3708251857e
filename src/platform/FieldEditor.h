// The field editor: the one text editor of a window that lies over the text field being edited,
// built on Qt's own text editing (input methods, clipboard, undo). Stands in for the Mac
// platform's field editor.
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
    QString text() const { return toPlainText(); }
    // Replaces the text without reporting a change (the field's own setStringValue).
    void replaceText(const QString& text);
    // Moves the caret to a point of the field (the field's bounds coordinates).
    void placeCaretAtPoint(const QPointF& pointInField);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void textWasChanged();

    QPointer<TextField> field_;
    QPointer<QWidget> home_;
    QString lastText_;
    bool began_ = false;
    bool replacing_ = false;
};

} // namespace platform
