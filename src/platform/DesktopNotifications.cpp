// platform::DesktopNotifications: "Notify" and "GetCapabilities" as asynchronous QtDBus calls,
// and the server's "ActionInvoked", "ActivationToken" and "NotificationClosed" signals.
#include "platform/DesktopNotifications.h"

#include "core/Log.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace platform {

namespace {

QString service()
{
    return QString::fromLatin1(DesktopNotifications::kService);
}
QString path()
{
    return QString::fromLatin1(DesktopNotifications::kPath);
}
QString interface()
{
    return QString::fromLatin1(DesktopNotifications::kInterface);
}

} // namespace

DesktopNotifications::DesktopNotifications(const QDBusConnection& connection, QObject* parent)
    : QObject(parent), connection_(connection)
{
}

DesktopNotifications::~DesktopNotifications()
{
    stopListening();
}

void DesktopNotifications::startListening()
{
    if (listening_ || !connection_.isConnected())
        return;
    listening_ = true;
    // Matched by interface and member only: the server's unique name is not known in advance,
    // and a restarted server keeps the well-known name.
    connection_.connect(QString(), path(), interface(), QStringLiteral("ActionInvoked"), this,
                        SLOT(onActionInvoked(uint, QString)));
    connection_.connect(QString(), path(), interface(), QStringLiteral("ActivationToken"), this,
                        SLOT(onActivationToken(uint, QString)));
    connection_.connect(QString(), path(), interface(), QStringLiteral("NotificationClosed"), this,
                        SLOT(onNotificationClosed(uint, uint)));
}

void DesktopNotifications::stopListening()
{
    if (!listening_)
        return;
    listening_ = false;
    connection_.disconnect(QString(), path(), interface(), QStringLiteral("ActionInvoked"), this,
                           SLOT(onActionInvoked(uint, QString)));
    connection_.disconnect(QString(), path(), interface(), QStringLiteral("ActivationToken"), this,
                           SLOT(onActivationToken(uint, QString)));
    connection_.disconnect(QString(), path(), interface(), QStringLiteral("NotificationClosed"),
                           this, SLOT(onNotificationClosed(uint, uint)));
    activationTokens_.clear();
}

// A bubble shows a few lines: text far longer (a peer's notes can be megabytes) only burdens the
// bus and the server.
QString DesktopNotifications::shortened(const QString& text)
{
    const qsizetype limit = kMaximumTextLength;
    if (text.size() <= limit)
        return text;
    qsizetype cut = limit;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

QString DesktopNotifications::wireText(const QString& text, bool markup)
{
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if ((c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t'))
            || c.unicode() == 0x7f)
            continue;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            clean.append(c);
            clean.append(text.at(++i));
        } else if (c.isSurrogate()) {
            // Unpaired, it has no UTF-8 form, and the bus refuses invalid UTF-8.
            clean.append(QChar::ReplacementCharacter);
        } else {
            clean.append(c);
        }
    }
    return markup ? clean.toHtmlEscaped() : clean;
}

bool DesktopNotifications::notify(const Notification& notification)
{
    if (!connection_.isConnected()) {
        warnOnce(QStringLiteral("no session bus"));
        emit notShown(notification);
        return false;
    }
    askCapabilities();
    QDBusMessage call
        = QDBusMessage::createMethodCall(service(), path(), interface(), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(notification.urgency)));
    if (!notification.desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), notification.desktopEntry);
    // Markup is escaped unless the server said it shows bodies as they are: an unescaped "<b>"
    // in a peer's notes would otherwise change what the bubble says.
    const bool markup = bodyMarkup_.value_or(true);
    call << wireText(notification.applicationName, false) << uint(0) << notification.icon
         << wireText(shortened(notification.summary), false)
         << wireText(shortened(notification.body), markup)
         << notification.actions << hints << notification.expireTimeout;
    // No reply is waited for; a server that never answers costs one pending call until the
    // bus's time-out.
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    ++pendingCalls_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification](QDBusPendingCallWatcher* w) {
                --pendingCalls_;
                callFinished(w, notification);
            });
    return true;
}

void DesktopNotifications::askCapabilities()
{
    if (askedCapabilities_)
        return;
    askedCapabilities_ = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(service(), path(), interface(),
                                                             QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError()) {
            // Asked again with the next bubble: a server may start later.
            askedCapabilities_ = false;
            return;
        }
        bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
    });
}

void DesktopNotifications::callFinished(QDBusPendingCallWatcher* watcher,
                                        const Notification& notification)
{
    watcher->deleteLater();
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError()) {
        warnOnce(reply.error().name());
        emit notShown(notification);
        return;
    }
    shownIds_.insert(reply.value());
}

void DesktopNotifications::warnOnce(const QString& reason)
{
    if (warned_)
        return;
    warned_ = true;
    platform::log(QStringLiteral("WARNING: Desktop notifications are not available (%1)")
                      .arg(reason));
}

void DesktopNotifications::onActionInvoked(uint id, const QString& action)
{
    // The signal reaches every listener: only our own bubbles count.
    if (!shownIds_.contains(id))
        return;
    emit actionInvoked(action, activationTokens_.take(id));
}

void DesktopNotifications::onActivationToken(uint id, const QString& token)
{
    if (shownIds_.contains(id))
        activationTokens_.insert(id, token.toUtf8());
}

void DesktopNotifications::onNotificationClosed(uint id, uint)
{
    shownIds_.remove(id);
    activationTokens_.remove(id);
}

} // namespace platform
