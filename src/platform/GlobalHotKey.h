// GlobalHotKey: a key combination that runs an action whichever application is in front. On X11
// the key is grabbed on the root window (with Caps Lock and Num Lock on or off, and again when
// the keyboard map changes). On Wayland, where no application may grab keys, the desktop portal's
// global shortcuts are asked for the key; without one (or with no display) there is no hot key
// and the desktop's own shortcut settings run `brivanta --quick-entry` instead.
// Main thread only.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

namespace platform {

class PortalGlobalShortcut;

class GlobalHotKey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // X modifier masks (the core protocol's key-button masks).
    enum XModifier : uint16_t {
        XShift = 1 << 0,
        XLock = 1 << 1,
        XControl = 1 << 2,
        XMod1 = 1 << 3, // Alt
        XMod4 = 1 << 6, // Super
    };

    // A combination as the preferences store it: a Mac virtual key code and Cocoa modifier bits.
    // Not registered until registerHotKey().
    GlobalHotKey(QString identifier, uint16_t keyCode, uint64_t modifierFlags,
                 QObject* parent = nullptr);
    ~GlobalHotKey() override;

    const QString& identifier() const { return identifier_; }
    uint16_t keyCode() const { return keyCode_; }
    uint64_t modifierFlags() const { return modifierFlags_; }

    // Runs on the main thread, from the event loop, once per press.
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    // A new combination; a registered key is grabbed anew with it.
    void setKeyCombo(uint16_t keyCode, uint64_t modifierFlags);

    // Makes the key live. False when the display cannot grab keys or another application holds
    // the combination; a warning then says what to do instead, and no key stays grabbed.
    // On Wayland the answer is true while the portal is asked; a refusal later logs the warning
    // and leaves the key unregistered.
    bool registerHotKey();
    void unregisterHotKey();
    bool isRegistered() const { return registered_; }

    // Cocoa modifier bits as X masks: Command is Control, Control is Super, Option is Alt.
    static uint16_t xModifiers(uint64_t modifierFlags);
    // The X keysym of a Mac virtual key code (unshifted); 0 for a code with none.
    static uint32_t keysym(uint16_t keyCode);
    // The combination as a person reads it ("Ctrl+Super+."), for messages.
    static QString describe(uint16_t keyCode, uint64_t modifierFlags);

    bool nativeEventFilter(const QByteArray& eventType, void* message,
                           qintptr* result) override;

private:
    bool grab();
    void ungrab();
    bool askPortal();

    QString identifier_;
    uint16_t keyCode_;
    uint64_t modifierFlags_;
    std::function<void()> action_;
    bool registered_ = false;
    // What is grabbed now: key codes, the X modifiers, and the Num Lock mask ignored with them.
    QList<uint8_t> grabbedKeyCodes_;
    uint16_t grabbedModifiers_ = 0;
    uint16_t numLockMask_ = 0;
    PortalGlobalShortcut* portal_ = nullptr; // a child, on Wayland only
};

} // namespace platform
