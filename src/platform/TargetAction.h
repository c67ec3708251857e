// Target-action: a control keeps a weak target and an action, the operation it sends to that
// target when the user acts on it. The action receives the target and the sender.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace platform {

using Action = std::function<void(QObject* target, QObject* sender)>;

// An action that calls `method` of the target, which must be a T.
template <class T>
Action action(void (T::*method)(QObject* sender))
{
    return [method](QObject* target, QObject* sender) {
        if (T* receiver = dynamic_cast<T*>(target))
            (receiver->*method)(sender);
    };
}

// Sends `action` to `target` from `sender`; false (nothing sent) when either is missing or the
// target is gone.
inline bool sendAction(const Action& action, const QPointer<QObject>& target, QObject* sender)
{
    if (!action || !target)
        return false;
    action(target.data(), sender);
    return true;
}

} // namespace platform
