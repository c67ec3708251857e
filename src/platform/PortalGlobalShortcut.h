// PortalGlobalShortcut: one global shortcut asked of the desktop portal's GlobalShortcuts
// interface, for desktops (Wayland) where no application may grab a key itself. The portal owns
// the key: it may bind the preferred trigger, ask the user, or bind another one; each press
// arrives as the portal's Activated signal. All calls are asynchronous. Main thread only.
#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>

namespace platform {

class PortalGlobalShortcut : public QObject {
    Q_OBJECT

public:
    enum class State {
        Idle,
        Binding, // asking the portal (it may be asking the user)
        Bound,
        Failed, // no portal, or it refused; see failure()
    };

    // `id` names the shortcut to the portal (stable across starts, so the user's choice is
    // kept); `trigger` is the preferred key in the shortcuts syntax ("CTRL+LOGO+period").
    PortalGlobalShortcut(QDBusConnection bus, QString id, QString description, QString trigger,
                         QObject* parent = nullptr);
    ~PortalGlobalShortcut() override;

    // Runs on the main thread once per press.
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    // Runs once when binding ends, with true when the shortcut is bound.
    void setBound(std::function<void(bool)> bound) { bound_ = std::move(bound); }

    // Opens a portal session and binds the shortcut in it; again after stop() with a new session.
    void start();
    // Closes the session: the desktop forgets the binding for this run.
    void stop();

    State state() const { return state_; }
    // Why binding failed, for the log.
    const QString& failure() const { return failure_; }
    // The trigger the portal reports as bound (its own words), empty when unknown.
    const QString& boundTrigger() const { return boundTrigger_; }

    // The shortcuts-syntax trigger of an X keysym with Cocoa modifier bits (Command is CTRL,
    // Control is LOGO, Option is ALT); empty for a keysym without a name here.
    static QString trigger(uint32_t keysym, uint64_t modifierFlags);

private slots:
    void onResponse(uint response, const QVariantMap& results);
    void onActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);

private:
    // Calls `method` with `arguments`, after listening for the answer at the request path the
    // portal will use for `token`.
    void request(const QString& method, const QVariantList& arguments, const QString& token);
    void fail(const QString& why);
    void closeSession();
    void stopListeningForResponse();

    QDBusConnection bus_;
    QString id_;
    QString description_;
    QString trigger_;
    std::function<void()> action_;
    std::function<void(bool)> bound_;
    State state_ = State::Idle;
    QString failure_;
    QString boundTrigger_;
    QString session_;
    QString pendingMethod_;
    QString pendingRequestPath_;
    uint64_t generation_ = 0;
};

} // namespace platform
