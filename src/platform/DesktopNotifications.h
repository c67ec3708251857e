// platform::DesktopNotifications: the desktop's notification bubbles, sent to the freedesktop
// notification server ("org.freedesktop.Notifications") on a D-Bus connection, and the actions
// the user takes on the bubbles this object sent.
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QDBusPendingCallWatcher;

namespace platform {

// Nothing here waits for the server: a call is queued and its answer handled by the event loop,
// so a slow, hung or missing server never blocks the caller. Without a server the first failed
// call logs one warning for the life of the object, and every bubble that could not be shown is
// handed back through notShown. Main thread (the connection's owner thread).
class DesktopNotifications : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";

    // Summaries and bodies longer than this many UTF-16 units are cut there, with an ellipsis.
    static constexpr qsizetype kMaximumTextLength = 1000;

    enum class Urgency : uint8_t { Low = 0, Normal = 1, Critical = 2 };

    struct Notification {
        QString applicationName;
        // An icon name of the icon theme or a file URL; empty for none.
        QString icon;
        // Plain text. Servers never read markup here.
        QString summary;
        // Plain text; escaped on the way when the server reads markup in bodies.
        QString body;
        // Pairs of action key and label; the key "default" is a click on the bubble itself.
        QStringList actions;
        // Milliseconds; 0 never expires, -1 leaves it to the server.
        int32_t expireTimeout = -1;
        Urgency urgency = Urgency::Normal;
        // The application's desktop entry without ".desktop"; empty sends no hint.
        QString desktopEntry;
    };

    // Speaks on `connection` (normally the session bus; tests pass a private one). A connection
    // that is not connected makes every call a no-op that answers false.
    explicit DesktopNotifications(const QDBusConnection& connection, QObject* parent = nullptr);
    ~DesktopNotifications() override;

    // Starts or stops listening to the server's signals for our bubbles; while stopped nothing
    // is reported. Starting twice changes nothing.
    void startListening();
    void stopListening();
    bool isListening() const { return listening_; }

    // Queues one bubble and returns at once; false when there is no bus to send on.
    bool notify(const Notification& notification);

    // The server's ids of our bubbles that it still shows (as far as we heard).
    const QSet<uint32_t>& shownIds() const { return shownIds_; }
    // Calls sent whose answer has not come yet.
    int pendingCalls() const { return pendingCalls_; }
    // Whether the server said it reads markup in bodies; none before it answered.
    std::optional<bool> serverReadsBodyMarkup() const { return bodyMarkup_; }

    // Text made safe for the wire: characters D-Bus or the servers choke on (NUL and the other
    // control characters but line feed and tab) are dropped; with `markup`, "&", "<", ">" and
    // quotes become entities so that the server shows them as written.
    static QString wireText(const QString& text, bool markup);
    // Text longer than kMaximumTextLength cut there with an ellipsis, never inside a surrogate
    // pair.
    static QString shortened(const QString& text);

signals:
    // The user chose `action` on one of our bubbles ("default": the bubble itself).
    // `activationToken` is what the server gave for raising a window, empty when none.
    void actionInvoked(const QString& action, const QByteArray& activationToken);
    // There was no bus, or the bus or server refused the bubble (no server runs): it was not
    // shown. Emitted from notify for a missing bus, from the event loop otherwise.
    void notShown(const platform::DesktopNotifications::Notification& notification);

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onActivationToken(uint id, const QString& token);
    void onNotificationClosed(uint id, uint reason);

private:
    void askCapabilities();
    void callFinished(QDBusPendingCallWatcher* watcher, const Notification& notification);
    void warnOnce(const QString& reason);

    QDBusConnection connection_;
    bool listening_ = false;
    bool warned_ = false;
    bool askedCapabilities_ = false;
    std::optional<bool> bodyMarkup_;
    int pendingCalls_ = 0;
    QSet<uint32_t> shownIds_;
    QHash<uint32_t, QByteArray> activationTokens_;
};

} // namespace platform
