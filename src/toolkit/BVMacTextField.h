// BVMacTextField: the editable text of the interface. It reports a change to its target only
// when an edit ends with a text other than the one it reported last, lets Return insert a line
// break when asked, and tells its owner of the focus it takes.
#pragma once

#include "platform/TextField.h"
#include "toolkit/BVMacLinkDetector.h"
#include "toolkit/BVMacTextFieldDelegate.h"

#include <QPalette>
#include <QTextLayout>
#include <QTimer>

#include <optional>

class BVMacTextField : public platform::TextField, private platform::TextFieldDelegate {
    Q_OBJECT

public:
    // An empty text, never reported; reporting on the end of editing on; Return ends the edit.
    explicit BVMacTextField(const QRectF& frame = QRectF());

    // The owner: it gets the BVMacTextFieldDelegate calls and the platform text-field calls,
    // which the field passes on after its own handling. Weak; the owner clears it.
    BVMacTextFieldDelegate* externalDelegate() const { return externalDelegate_; }
    void setDelegate(BVMacTextFieldDelegate* owner);

    // When on, an edit that ends with a text other than the last reported one sends the action.
    bool sendActionOnEndEditing() const { return sendActionOnEndEditing_; }
    void setSendActionOnEndEditing(bool flag) { sendActionOnEndEditing_ = flag; }
    // When on, Return inserts a line break instead of going to the owner.
    bool allowEnterForNewLine() const { return allowEnterForNewLine_; }
    void setAllowEnterForNewLine(bool flag) { allowEnterForNewLine_ = flag; }
    // The text at the last report; null before the first (so the first end always reports).
    QString previousStringValue() const { return previousStringValue_; }
    // Also counts the text put back as reported, so that the end of the edit sends nothing.
    bool discardEditing() override;

    // The activation mode (off at first): a single click on the field hands the keyboard back
    // to its owner (a view) after the double-click interval instead of editing, and only a
    // double click activates the field for editing; until then it shows no caret or selection.
    bool needsUserActivation() const { return needsUserActivation_; }
    void setNeedsUserActivation(bool flag);
    // Activated: took focus (by the keyboard) or was double-clicked, and not yet deactivated.
    bool userActivated() const { return userActivated_; }
    void setUserActivated(bool flag);
    // True while a single click's hand-back to the owner waits for a second click.
    bool isHandBackPending() const { return handBack_.isActive(); }

    // Link detection (off at first): web and e-mail addresses of the text show as blue,
    // underlined links while the field is not being edited, and a click on one opens it
    // (platform::openUrl) instead of starting an edit. The text itself stays plain, so links
    // are found again after every edit.
    bool autoDetectLinks1() const { return autoDetectLinks1_; }
    void setAutoDetectLinks1(bool flag);
    // The link under a point of the field (bounds coordinates) as drawn now; empty for none,
    // and always while editing or without link detection.
    QString linkAtPoint(const QPointF& point) const;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

    // Starts the edit; an owner hears of the focus after the current event unless a click on
    // the field tells it first.
    bool becomeFirstResponder() override;
    // Tells the owner of the click with its modifiers (cancelling the keyboard notice), then
    // takes focus as a text field does.
    void mouseDown(const platform::Event& event) override;

protected:
    // Hooks of the activation mode; nothing here. Activated by the keyboard (true) or by a
    // double click (false); deactivated when an edit ends.
    virtual void userDidActivateViaTabNavigation(bool) {}
    virtual void userDidDeactivate() {}
    // The single click's end: the owner, when it is a view, takes the keyboard back (the edit
    // it ends reports nothing).
    virtual void autoHandBackFirstResponder();

    void textDidEndEditing() override;
    void editorMouseDown(const platform::Event& event) override;
    // Drags over the editor are logged.
    void editorDraggingEntered() override;
    void editorDraggingUpdated() override;
    // Focus that came from the keyboard: the owner hears of it with no modifiers.
    virtual void assumingFirstResponderTabNavigation();
    // While set, the end of an edit reports nothing (focus the field hands back to its owner
    // without an edit of the user's).
    bool ignoreTextDidEndEditing() const { return ignoreTextDidEndEditing_; }
    // A field that rewrites its text when it reports (a parsed value shown in its own form)
    // remembers the rewritten text as the one reported.
    void setPreviousStringValue(const QString& text) { previousStringValue_ = text; }
    void setIgnoreTextDidEndEditing(bool flag) { ignoreTextDidEndEditing_ = flag; }

private:
    // The platform calls, passed to the owner.
    void controlTextDidBeginEditing(platform::TextField* field) override;
    void controlTextDidChange(platform::TextField* field) override;
    void controlTextDidEndEditing(platform::TextField* field) override;
    bool doCommandBySelector(platform::TextField* field, const QString& command) override;
    void tellOwnerOfFocus(uint64_t modifierFlags);
    // The activation mode's part of a click on the field or its editor: decides whether the
    // click activates, hides or shows the caret and selection, and starts the hand-back.
    void handleActivationClick(const platform::Event& event);
    // The editor shows a caret and a selection only in an activated field or outside the mode.
    void updateEditorLook();
    // The text laid out in the text rectangle with its links formatted; false (nothing laid
    // out) when there is no link to show.
    bool layOutLinks(QTextLayout& layout) const;

    BVMacTextFieldDelegate* externalDelegate_ = nullptr;
    QString previousStringValue_;
    bool sendActionOnEndEditing_ = true;
    bool allowEnterForNewLine_ = false;
    bool ignoreTextDidEndEditing_ = false;
    bool autoDetectLinks1_ = false;
    bool needsUserActivation_ = false;
    bool userActivated_ = false;
    bool firstMouseDownAfterUserActivation_ = false;
    qint64 userActivatedTime_ = 0; // milliseconds since 1970
    std::optional<QPalette> defaultSelectedTextPalette_;
    QTimer keyboardFocusNotice_;
    QTimer handBack_;
};
