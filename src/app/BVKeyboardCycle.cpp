#include "app/BVKeyboardCycle.h"

#include "platform/View.h"
#include "platform/Window.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

// Whether `view` is `outer` or one of its subviews (a row of a list, a part of a date field).
bool inside(const platform::View* outer, const platform::View* view)
{
    return outer && view && (outer == view || outer->isAncestorOf(view));
}

} // namespace

BVKeyboardCycle::BVKeyboardCycle(platform::Window* main, std::function<platform::View*()> sidebar,
                                 std::function<platform::View*()> list,
                                 std::function<platform::View*()> panelField)
    : main_(main)
    , sidebar_(std::move(sidebar))
    , list_(std::move(list))
    , panelField_(std::move(panelField))
{
    qApp->installEventFilter(this);
}

BVKeyboardCycle::~BVKeyboardCycle()
{
    qApp->removeEventFilter(this);
}

bool BVKeyboardCycle::focus(platform::Window* leaving, platform::View* view)
{
    platform::Window* window = view ? view->window() : nullptr;
    if (!window)
        return false;
    // The field being edited ends its edit first (its value goes to the model); one that refuses
    // keeps the keyboard.
    if (leaving && leaving != window && !leaving->makeFirstResponder(nullptr))
        return true;
    window->raise();
    window->activateWindow();
    window->makeFirstResponder(view);
    return true;
}

bool BVKeyboardCycle::step(platform::View* from, bool forward)
{
    platform::View* first = panelField_ ? panelField_() : nullptr;
    if (first && !first->canBecomeKeyView())
        first = first->nextValidKeyView();
    platform::Window* panel = first ? first->window() : nullptr;
    if (!from || !main_ || !panel || panel == main_.data())
        return false;
    platform::View* sidebar = sidebar_ ? sidebar_() : nullptr;
    platform::View* list = list_ ? list_() : nullptr;
    platform::Window* window = from->window();
    if (window == main_.data()) {
        // Only a step that leaves the list (not one between the fields of a row being edited).
        if (forward && inside(list, from) && !inside(list, from->nextValidKeyView()))
            return focus(main_, first);
        if (!forward && inside(sidebar, from) && !inside(sidebar, from->previousValidKeyView())) {
            platform::View* last = first->previousValidKeyView();
            return focus(main_, last ? last : first);
        }
        return false;
    }
    if (window != panel)
        return false;
    // Leaving the last field (the last part of it) forward, or the first backward.
    platform::View* last = first->previousValidKeyView();
    if (!last)
        last = first;
    if (forward && inside(last, from) && !inside(last, from->nextValidKeyView()))
        return focus(panel, sidebar);
    if (!forward && inside(first, from) && !inside(first, from->previousValidKeyView()))
        return focus(panel, list);
    return false;
}

bool BVKeyboardCycle::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers
        = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) || modifiers)
        return false;
    auto* window = qobject_cast<platform::Window*>(static_cast<QWidget*>(watched)->window());
    if (!window)
        return false;
    const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    return step(window->firstResponder(), forward);
}
