// BVMacWeakDelegate: a weak reference to a delegate or data source given as an interface. When
// the object behind it is a QObject, the reference reads null once that object is destroyed;
// any other object must be cleared by its owner before it goes away.
#pragma once

#include <QObject>
#include <QPointer>

template <class Interface>
class BVMacWeakDelegate {
public:
    BVMacWeakDelegate() = default;
    BVMacWeakDelegate(Interface* object) { *this = object; }
    BVMacWeakDelegate& operator=(Interface* object)
    {
        object_ = object;
        tracked_ = dynamic_cast<QObject*>(object);
        isQObject_ = tracked_ != nullptr;
        return *this;
    }

    Interface* get() const { return isQObject_ && !tracked_ ? nullptr : object_; }
    Interface* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    Interface* object_ = nullptr;
    QPointer<QObject> tracked_;
    bool isQObject_ = false;
};
