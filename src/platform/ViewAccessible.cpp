/*
 * Presents platform views to assistive technology through Qt's accessibility layer. Once install()
 * has registered the factory, Qt asks it for an interface by class name and receives a
 * ViewAccessible bound to the view. Role, texts, state and actions are worked out from the view at
 * the time of the call, by testing its class with qobject_cast. Since check boxes and pop-up
 * buttons are also Buttons, those tests come before the Button test or refine its result. Editable
 * text reaches clients both as the Value text and through the text interface, and both read
 * fieldText().
 */
#include "platform/ViewAccessible.h"

#include "platform/Button.h"
#include "platform/CheckBox.h"
#include "platform/FieldEditor.h"
#include "platform/ImageView.h"
#include "platform/Menu.h"
#include "platform/PopUpButton.h"
#include "platform/TextField.h"
#include "platform/View.h"
#include "platform/Window.h"

#include <algorithm>
#include <mutex>

namespace platform {
namespace {

// Claims a view for the class name being asked (the most derived first), so that a toolkit's
// factory for its own subclass is asked before this one reaches the platform class.
QAccessibleInterface* factory(const QString& className, QObject* object)
{
    // The match is exact, namespace included. A subclass not listed here is still served, because
    // Qt goes on to ask for its base class names until one matches.
    static const QStringList ours{
        QStringLiteral("platform::View"),       QStringLiteral("platform::Button"),
        QStringLiteral("platform::CheckBox"),   QStringLiteral("platform::PopUpButton"),
        QStringLiteral("platform::TextField"),  QStringLiteral("platform::ImageView"),
    };
    if (!ours.contains(className))
        return nullptr;
    // A null answer lets Qt go on looking; a new interface passes to Qt's accessibility cache,
    // which deletes it.
    auto* view = qobject_cast<View*>(object);
    return view ? new ViewAccessible(view) : nullptr;
}

} // namespace

ViewAccessible::ViewAccessible(View* view)
    : QAccessibleWidget(view)
{
}

void ViewAccessible::install()
{
    // Repeated calls, even from several threads, register the factory once.
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(factory); });
}

View* ViewAccessible::view() const
{
    // The cast holds because the constructor accepts nothing but a View.
    return static_cast<View*>(widget());
}

QAccessible::Role ViewAccessible::role() const
{
    View* v = view();
    if (qobject_cast<CheckBox*>(v))
        return QAccessible::CheckBox;
    if (qobject_cast<PopUpButton*>(v))
        return QAccessible::ComboBox;
    if (qobject_cast<Button*>(v))
        return QAccessible::Button;
    if (auto* field = qobject_cast<TextField*>(v))
        return field->isEditable() ? QAccessible::EditableText : QAccessible::StaticText;
    if (qobject_cast<ImageView*>(v))
        return QAccessible::Graphic;
    return QAccessibleWidget::role();
}

QString ViewAccessible::fieldText() const
{
    auto* field = qobject_cast<TextField*>(view());
    if (!field)
        return QString();
    // A field that echoes bullets hands out its bullet string here, so Value and the text
    // interface do not reveal what was typed.
    return field->echosBullets() ? FieldEditor::bullets(field->stringValue())
                                 : field->stringValue();
}

QString ViewAccessible::text(QAccessible::Text type) const
{
    View* v = view();
    const QString own = v->accessibleName();
    switch (type) {
    case QAccessible::Name: {
        // The selected item's title is left out here because it is reported as the Value.
        if (qobject_cast<PopUpButton*>(v))
            return !own.isEmpty() ? own : v->toolTip();
        if (auto* button = qobject_cast<Button*>(v))
            return !button->title().isEmpty() ? button->title()
                : !own.isEmpty()              ? own
                                              : v->toolTip();
        if (auto* field = qobject_cast<TextField*>(v)) {
            if (!field->isEditable())
                return !own.isEmpty() ? own : field->stringValue();
            // The content of an editable field is its Value, so the name falls back to the
            // placeholder instead.
            return !own.isEmpty() ? own : field->placeholderString();
        }
        return !own.isEmpty() ? own : (qobject_cast<ImageView*>(v) ? v->toolTip() : QString());
    }
    case QAccessible::Description: {
        const QString description = v->accessibleDescription();
        if (!description.isEmpty())
            return description;
        // The tooltip, unless it already serves as the name.
        return v->toolTip() == text(QAccessible::Name) ? QString() : v->toolTip();
    }
    case QAccessible::Value: {
        if (auto* popUp = qobject_cast<PopUpButton*>(v))
            return popUp->selectedItem() ? popUp->selectedItem()->title() : QString();
        if (auto* field = qobject_cast<TextField*>(v); field && field->isEditable())
            return fieldText();
        return QString();
    }
    default:
        return QAccessibleWidget::text(type);
    }
}

QAccessible::State ViewAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    View* v = view();
    // Views keep Qt's focus off themselves: the window routes the keys to its first responder.
    const Window* window = v->window();
    // Replaces the base class's answers, which follow Qt's focus. A view outside a window is never
    // focused.
    state.focusable = v->acceptsFirstResponder();
    state.focused = window && window->firstResponder() == v;
    if (auto* button = qobject_cast<Button*>(v)) {
        state.disabled = !button->isEnabled();
        state.pressed = button->isHighlighted();
    }
    if (auto* box = qobject_cast<CheckBox*>(v)) {
        state.checkable = true;
        // Any nonzero state counts as checked.
        state.checked = box->state() != 0;
    }
    if (auto* popUp = qobject_cast<PopUpButton*>(v))
        state.hasPopup = popUp->menu() != nullptr;
    if (auto* field = qobject_cast<TextField*>(v)) {
        state.readOnly = !field->isEditable();
        state.editable = field->isEditable();
        state.passwordEdit = field->echosBullets();
    }
    return state;
}

void* ViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface && qobject_cast<TextField*>(view()))
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QStringList ViewAccessible::actionNames() const
{
    auto* button = qobject_cast<Button*>(view());
    if (!button || !button->isEnabled())
        return {};
    if (qobject_cast<CheckBox*>(button))
        return {toggleAction()};
    if (qobject_cast<PopUpButton*>(button))
        return {showMenuAction()};
    return {pressAction()};
}

void ViewAccessible::doAction(const QString& name)
{
    auto* button = qobject_cast<Button*>(view());
    // A name that actionNames() does not offer is ignored: the press action does nothing on a
    // check box.
    if (!button || !button->isEnabled() || !actionNames().contains(name))
        return;
    if (auto* box = qobject_cast<CheckBox*>(button)) {
        // As a click: the state flips, then the action goes out.
        box->setState(box->state() ? 0 : 1);
        box->performClick();
        return;
    }
    if (auto* popUp = qobject_cast<PopUpButton*>(button)) {
        popUp->mouseDown(Event(Event::Type::LeftMouseDown, QPointF(), 0));
        return;
    }
    button->performClick();
}

QStringList ViewAccessible::keyBindingsForAction(const QString& name) const
{
    return name == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList();
}

QString ViewAccessible::text(int startOffset, int endOffset) const
{
    const QString all = fieldText();
    // The start is clamped first because it is the lower bound for the end. With "hello", (2, -1)
    // gives "llo", since a negative end means the end of the text, and (4, 2) gives an empty
    // string.
    startOffset = std::clamp(startOffset, 0, int(all.size()));
    endOffset = endOffset < 0 ? int(all.size()) : std::clamp(endOffset, startOffset, int(all.size()));
    return all.mid(startOffset, endOffset - startOffset);
}

} // namespace platform
