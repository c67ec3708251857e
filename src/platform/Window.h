// A top-level window holding a tree of views: a frame view fills the window and holds the
// content view, as on the Mac platform, where the content view's superview is the window frame.
#pragma once

#include "platform/View.h"

#include <QBrush>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace platform {

class Button;
class FieldEditor;

class Window : public QWidget {
    Q_OBJECT

public:
    explicit Window(const QSizeF& contentSize = QSizeF(), Qt::WindowFlags flags = {});
    ~Window() override;

    // Shows the window as a sheet at the top centre of `parent`'s window, whose input it blocks
    // until the sheet is hidden; the parent owns it from then on. A null parent shows it as an
    // application-modal dialog.
    void beginSheetModalForWindow(QWidget* parent);
    // Hides the sheet and gives the keyboard back to the window it was shown on, so that keys
    // no longer go to the hidden sheet.
    void endSheet();

    // The root of the window's view tree; it paints the window's background.
    View* frameView() const { return frameView_; }
    // Fills the frame view and follows its size. Never null.
    View* contentView() const { return contentView_; }
    // The window takes ownership of view; the previous content view is deleted.
    void setContentView(View* view);
    // Resizes the window, and at once its views (also before the window is shown).
    void setContentSize(const QSizeF& size);

    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    // A brush (a tiled image) painted in place of the background colour; none by default.
    const QBrush& backgroundPattern() const { return backgroundPattern_; }
    void setBackgroundPattern(const QBrush& brush);
    // A one-point line around the window, none when invalid (the default).
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color);

    // Keyboard focus. The first responder receives the window's key events; null means the
    // window itself. Views keep Qt::NoFocus: the window takes every key and routes it.
    View* firstResponder() const { return firstResponder_; }
    // Asks the first responder to resign and `view` to accept and become first responder. When
    // the old one refuses nothing changes; when the new one refuses the window becomes first
    // responder. True when `view` (or null) is first responder afterwards.
    bool makeFirstResponder(View* view);
    // The ring drawn around the first responder (when it draws one), on top of its subviews;
    // hidden while no view has the keyboard. Never null.
    QWidget* focusRing();
    // Tab and Backtab: the next (previous) valid key view of the first responder becomes first
    // responder; with none, the first (last) view of the tree that can become key view.
    void selectNextKeyView();
    void selectPreviousKeyView();

    // Routes a key: keys with Command are first offered to the views' performKeyEquivalent, then
    // to the key-equivalent handler (the menus); then the first responder's keyDown, which
    // passes unhandled keys up its superviews to keyDownUnhandled.
    void sendKeyEvent(const Event& event);
    // Key equivalents alone: the views' performKeyEquivalent, then the handler; true when
    // handled.
    bool performKeyEquivalent(const Event& event);
    // The window's one field editor, made on first use when `create` is true; null otherwise.
    FieldEditor* fieldEditor(bool create);
    // The end of the key chain: Tab and Backtab step through the key views; Return presses the
    // default button.
    void keyDownUnhandled(const Event& event);
    // A press (and the drags after it) that no view of the window handled; nothing here.
    virtual void mouseDownUnhandled(const Event&) {}
    virtual void mouseDraggedUnhandled(const Event&) {}
    // The button Return presses when no view handles it; null for none (the default). Held
    // weakly. A hidden or disabled default button is not pressed.
    virtual Button* defaultButton() const;
    void setDefaultButton(Button* button);
    // Answers true when it handled a Command key (a menu shortcut). None at first.
    void setKeyEquivalentHandler(std::function<bool(const Event&)> handler)
    {
        keyEquivalentHandler_ = std::move(handler);
    }
    // The menu shortcuts of the whole application, for a window without a handler of its own
    // (a panel beside the main window): Quit or Find work from there too. Not while a modal
    // window has the keyboard.
    static void setApplicationKeyEquivalentHandler(std::function<bool(const Event&)> handler);
    // Performs a menu shortcut through that handler, for a plain Qt window of the application;
    // false when none took it.
    static bool performApplicationKeyEquivalent(const Event& event);
    // The toolkit's event for a Qt key press: Mac key code, modifier bits and the characters
    // (function-key characters for arrows and the like).
    static Event keyEvent(const QKeyEvent& event);

    // Once the window is shown and before its first picture: at its first exposure, right before
    // it is painted, its backing store is sized and the memory the picture is drawn into mapped
    // in one step. Page by page, drawing the first picture faulted in the some 560 fresh pages of
    // a 960 by 600 window one at a time (7 to 9 ms in a virtual machine, 1 ms in one step). Does
    // nothing for a window not shown.
    void prepareBackingStore();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void stepKeyView(bool forward);
    bool changeFirstResponder(View* view);
    // Moves the focus ring onto the first responder and tells a listening screen reader.
    void firstResponderChanged();
    // The frame view is opaque when what it fills the window with is.
    void updateBackgroundFill();

    View* frameView_ = nullptr;
    View* contentView_ = nullptr;
    QColor backgroundColor_;
    QBrush backgroundPattern_;
    QColor borderColor_;
    QPointer<View> firstResponder_;
    std::function<bool(const Event&)> keyEquivalentHandler_;
    QPointer<FieldEditor> fieldEditor_;
    QPointer<Button> defaultButton_;
    QPointer<QWidget> focusRing_;
    // The first responder the ring and the screen reader were last told of.
    QPointer<View> announced_;
};

} // namespace platform
