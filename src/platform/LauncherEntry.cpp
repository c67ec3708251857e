// platform::LauncherEntry: the launcher-entry "Update" signal over QtDBus.
#include "platform/LauncherEntry.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace platform {

// Keeps the last count and announces it on the bus with one signal per call, without comparing it
// with the previous one, so a repeated count is sent again.
LauncherEntry::LauncherEntry(const QDBusConnection& connection, const QString& applicationUri)
    : connection_(connection), applicationUri_(applicationUri)
{
}

bool LauncherEntry::setCount(int64_t count)
{
    count_ = count;
    if (!connection_.isConnected())
        return false;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QString::fromLatin1(kInterface),
                                                     QStringLiteral("Update"));
    // A count of -3 goes out as 0 and hidden, 5 as 5 and visible; the explicit qint64 fixes the
    // 64-bit type on the bus.
    const QVariantMap properties{
        {QStringLiteral("count"), QVariant::fromValue<qint64>(count > 0 ? count : 0)},
        {QStringLiteral("count-visible"), count >= 1},
    };
    signal << applicationUri_ << properties;
    return connection_.send(signal);
}

} // namespace platform
