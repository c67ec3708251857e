// The responder side of View: first-responder answers, the key-view chain, key equivalents and
// the commands of the key bindings.
#include "platform/KeyBindings.h"
#include "platform/View.h"

#include <QSet>

namespace platform {

bool View::acceptsFirstResponder() const
{
    return false;
}

bool View::becomeFirstResponder()
{
    return true;
}

bool View::resignFirstResponder()
{
    return true;
}

bool View::canBecomeKeyView() const
{
    return acceptsFirstResponder() && !isHiddenOrHasHiddenAncestor();
}

void View::setNextKeyView(View* view)
{
    nextKeyView_ = view;
    // The back link is set here too, so previousValidKeyView() can walk the same chain in reverse.
    if (view)
        view->previousKeyView_ = this;
}

namespace {

// Walks the chain from `start` through `step`, visiting each view once.
View* firstValid(View* start, View* (View::*step)() const)
{
    // A chain may be closed into a loop, and this set makes the walk end: for A to B to A with
    // neither able to take focus, it stops on meeting A again and gives null.
    QSet<const View*> visited;
    for (View* view = start; view && !visited.contains(view); view = (view->*step)()) {
        visited.insert(view);
        if (view->canBecomeKeyView())
            return view;
    }
    return nullptr;
}

} // namespace

View* View::nextValidKeyView() const
{
    // The walk starts at the neighbour, so in a loop through this view the view itself is tried
    // last and may be the answer.
    return firstValid(nextKeyView_, &View::nextKeyView);
}

View* View::previousValidKeyView() const
{
    return firstValid(previousKeyView_, &View::previousKeyView);
}

bool View::performKeyEquivalent(const Event& event)
{
    // A copy, so that a handler that adds or removes subviews does not invalidate the iterators.
    const QList<View*> views = subviews_;
    for (auto it = views.crbegin(); it != views.crend(); ++it)
        if (!(*it)->isHidden() && (*it)->performKeyEquivalent(event))
            return true;
    return false;
}

void View::interpretKeyEvents(const Event& event)
{
    const QString command = KeyBindings::commandForEvent(event);
    if (command == QLatin1String("insertText:"))
        insertText(event.characters());
    else if (!command.isNull())
        doCommandBySelector(command);
}

bool View::doCommandBySelector(const QString& command)
{
    // Climbs the superviews until an override takes the command; false from the root means none
    // did.
    return superview_ ? superview_->doCommandBySelector(command) : false;
}

void View::insertText(const QString& text)
{
    if (superview_)
        superview_->insertText(text);
}

} // namespace platform
