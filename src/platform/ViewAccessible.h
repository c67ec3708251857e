// ViewAccessible: what a screen reader sees of the platform's views and controls (the views
// draw themselves, so Qt's own accessibility knows nothing of them): role, name (the visible
// text, else the accessible name the owner set, else a field's placeholder), description (the
// tooltip), state (focused from the window's first responder, checked, disabled), the press and
// toggle actions, and the text of fields.
#pragma once

#include <QAccessibleWidget>

namespace platform {

class View;

class ViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ViewAccessible(View* view);

    // Makes Qt's accessibility answer with this interface for the platform's views; a
    // subclass's own factory (installed later, asked for its class name first) still wins.
    // Idempotent; every view's constructor calls it.
    static void install();

    View* view() const;

    QAccessible::Role role() const override;
    QString text(QAccessible::Text type) const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // Actions: press for buttons, toggle for check boxes.
    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString& name) const override;

    // QAccessibleTextInterface, for text fields: their text (bullets for a secure one), read only
    // here (the window's field editor is the editable text while a field is edited).
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override { return int(fieldText().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override
    {
        *start = *end = 0;
        return QString();
    }

private:
    // A field's text as a screen reader may read it; empty for other views.
    QString fieldText() const;
};

} // namespace platform
