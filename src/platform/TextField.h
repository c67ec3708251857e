// A text field: text in a font, colour and alignment, wrapped or truncated, optionally on a
// background and inside a border, edited in place by the window's field editor while it is first
// responder. Stands in for the Mac platform's text field.
#pragma once

#include "platform/TargetAction.h"
#include "platform/TextLayout.h"
#include "platform/View.h"

#include <QColor>
#include <QFont>
#include <QPointer>

namespace platform {

class FieldEditor;
class TextField;

// What the owner of a text field hears of its editing. Held weakly: the owner clears it.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    // At the first change of an edit.
    virtual void controlTextDidBeginEditing(TextField*) {}
    // At every change of the text by the user.
    virtual void controlTextDidChange(TextField*) {}
    // Once when an edit ends (also without a change).
    virtual void controlTextDidEndEditing(TextField*) {}
    // Return ("insertNewline:"), Tab ("insertTab:"), Backtab ("insertBacktab:") and Escape
    // ("cancelOperation:") typed in the field, before their default effect; true when handled,
    // which skips the default.
    virtual bool doCommandBySelector(TextField*, const QString&) { return false; }
};

class TextField : public View {
    Q_OBJECT

public:
    enum class Alignment { Left, Right, Center, Justified, Natural };
    enum class LineBreakMode {
        WordWrapping,
        CharWrapping,
        Clipping,
        TruncatingHead,
        TruncatingTail,
        TruncatingMiddle,
    };

    // Defaults: empty text, the 13-point system font, black text, no background drawn, no
    // border, editable and selectable, natural alignment, clipping.
    explicit TextField(const QRectF& frame = QRectF());
    // An edit under way ends without report; the window keeps its editor.
    ~TextField() override;

    // While editing, the editor's current text.
    QString stringValue() const;
    // A null string is stored as the empty string. While editing, the editor shows it too
    // (without a change report).
    virtual void setStringValue(const QString& value);
    QFont font() const { return font_; }
    void setFont(const QFont& font);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    // A secure field: its text is drawn and edited as bullets, one a character, and the editor
    // never holds it in the clear (see FieldEditor). Off by default; set before editing.
    bool echosBullets() const { return echosBullets_; }
    void setEchosBullets(bool flag);
    // Drawn in its own colour in place of an empty text while the field is not being edited.
    QString placeholderString() const { return placeholderString_; }
    void setPlaceholderString(const QString& text);
    QColor placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(const QColor& color);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool flag);
    // A bordered field draws a one-point line inside its bounds and insets its text by 2 more
    // points at the top and bottom.
    bool isBordered() const { return bordered_; }
    void setBordered(bool flag);
    // Making an edited field not editable ends the edit.
    bool isEditable() const { return editable_; }
    virtual void setEditable(bool flag);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool flag) { selectable_ = flag; }
    Alignment alignment() const { return alignment_; }
    void setAlignment(Alignment alignment);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);
    // Wrapping switches to word wrapping; not wrapping to clipping.
    bool wraps() const { return isWrapping(lineBreakMode_); }
    void setWraps(bool flag);

    static bool isWrapping(LineBreakMode mode)
    {
        return mode == LineBreakMode::WordWrapping || mode == LineBreakMode::CharWrapping;
    }
    // The bounding size of text drawn with this field's font and line breaks at width (an
    // unbounded height); the field's text is drawn at its bounds width less 4.
    QSizeF boundingSizeOfText(const QString& text, double width) const;
    // Where the text is drawn and edited, in bounds coordinates; a subclass may keep room for
    // an icon.
    virtual QRectF textRect() const;
    Qt::Alignment textAlignment() const;

    // Owner, target and action. The action is sent at the end of an edit that changed the text
    // when sendsActionOnEndEditing is on (off by default).
    TextFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }
    QObject* target() const { return target_; }
    void setTarget(QObject* target) { target_ = target; }
    const Action& action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }
    bool sendsActionOnEndEditing() const { return sendsActionOnEndEditing_; }
    void setSendsActionOnEndEditing(bool flag) { sendsActionOnEndEditing_ = flag; }
    // Sends the action to the target from this field; false when either is missing. Every
    // action of the field goes through here, so a subclass may read its text first.
    virtual bool sendAction();

    // Editing. An editable field accepts first responder; becoming it starts an edit with the
    // whole text selected, resigning ends it (the text is kept and reported).
    bool acceptsFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // The caret shows where the keyboard is.
    bool drawsFocusRing() const override { return false; }
    // The editor while this field is being edited, else null.
    FieldEditor* currentEditor() const;
    // Throws the edit under way away: the editor shows the text the edit began with again and
    // the edit counts as unchanged, so that its end (which the caller brings about) sends no
    // action. False when no edit is under way.
    virtual bool discardEditing();
    // Inserts a line break at the caret of an edit under way (Return in a multi-line field).
    void insertNewlineIgnoringFieldEditor();
    // A click on an editable field takes focus and puts the caret at the click; on any other
    // field it goes to the superview.
    void mouseDown(const Event& event) override;
    void setFrameSize(const QSizeF& size) override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;
    // Draws `text` in `rect` (a field's textRect()) as a field of these settings draws its value
    // while not edited: for a view that draws a field it has not built.
    static void drawText(QPainter& painter, const QRectF& rect, const QString& text,
                         const QFont& font, const QColor& color, Alignment alignment,
                         LineBreakMode lineBreakMode);

protected:
    // Reports of the edit: they tell the delegate; textDidEndEditing first sends the action
    // when sendsActionOnEndEditing is on and the edit changed the text.
    virtual void textDidBeginEditing();
    virtual void textDidChange();
    virtual void textDidEndEditing();
    // A command typed in the editor (see TextFieldDelegate::doCommandBySelector): offered to
    // the delegate; unhandled, Return ends the edit, Tab and Backtab step the window's key views
    // and Escape goes up the view tree as a key.
    virtual bool doCommandInEditor(const QString& command, const Event& event);
    // A click on the field while it is being edited; nothing here.
    virtual void editorMouseDown(const Event& event);
    // A drag entering or moving over the editor of this field; nothing here.
    virtual void editorDraggingEntered() {}
    virtual void editorDraggingUpdated() {}
    // Counts the edit under way as a change, so that its end sends the action: for a value
    // chosen outside the editor (a day picked in a calendar).
    void noteEditChanged()
    {
        if (currentEditor())
            editChanged_ = true;
    }
    // Tells the person that the text typed was not taken (the system bell), for a field that
    // shows the value it kept instead.
    static void refuseTypedText();

private:
    friend class FieldEditor;
    void editorDidBeginEditing()
    {
        editChanged_ = true;
        textDidBeginEditing();
    }
    void editorDidChange() { textDidChange(); }
    void editorCommand(const QString& command, const Event& event)
    {
        doCommandInEditor(command, event);
    }
    // Ends an edit under way, keeping the editor's text; answers whether one was under way.
    bool finishEditing();

    QString stringValue_;
    TextFieldDelegate* delegate_ = nullptr;
    QPointer<QObject> target_;
    Action action_;
    QPointer<FieldEditor> editor_;
    bool sendsActionOnEndEditing_ = false;
    // The edit under way (or the last one) changed the text.
    bool editChanged_ = false;
    QFont font_;
    QColor textColor_;
    QColor backgroundColor_;
    QString placeholderString_;
    QColor placeholderColor_;
    bool drawsBackground_ = false;
    bool echosBullets_ = false;
    bool bordered_ = false;
    bool editable_ = true;
    bool selectable_ = true;
    Alignment alignment_ = Alignment::Natural;
    LineBreakMode lineBreakMode_ = LineBreakMode::Clipping;
};

} // namespace platform
