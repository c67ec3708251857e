// BVMacNotificationManager: the bubble's fixed parameters, and the shared instance.
#include "app/BVMacNotificationManager.h"

#include "app/BVBrivantaApplicationDelegate.h"
#include "app/BVMainWindow.h"
#include "platform/DesktopNotifications.h"
#include "values/EXLocalizable.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>

namespace {

QPointer<BVMacNotificationManager> sharedManager;

// Brings the main window forward with the server's token, which lets a desktop that guards
// against windows stealing the focus give it to Brivanta.
void showMainWindow(const QByteArray& token)
{
    if (!token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token);
    if (BVBrivantaApplicationDelegate* delegate = BVBrivantaApplicationDelegate::shared())
        delegate->applicationShouldHandleReopen(false);
}

} // namespace

BVMacNotificationManager* BVMacNotificationManager::defaultNotificationManager()
{
    if (!sharedManager)
        sharedManager = new BVMacNotificationManager(QDBusConnection::sessionBus(),
                                                     QApplication::instance());
    return sharedManager;
}

void BVMacNotificationManager::setDefaultNotificationManager(BVMacNotificationManager* manager)
{
    sharedManager = manager;
}

BVMacNotificationManager::BVMacNotificationManager(const QDBusConnection& connection,
                                                   QObject* parent)
    : QObject(parent),
      notifications_(new platform::DesktopNotifications(connection, this)),
      activationHandler_(&showMainWindow)
{
    connect(notifications_, &platform::DesktopNotifications::actionInvoked, this,
            &BVMacNotificationManager::activated);
    connect(notifications_, &platform::DesktopNotifications::notShown, this,
            &BVMacNotificationManager::showInWindow);
}

BVMacNotificationManager::~BVMacNotificationManager() = default;

void BVMacNotificationManager::start()
{
    notifications_->startListening();
}

void BVMacNotificationManager::stop()
{
    notifications_->stopListening();
}

bool BVMacNotificationManager::isStarted() const
{
    return notifications_->isListening();
}

void BVMacNotificationManager::sendNotificationWithTitle(const QString& title,
                                                         const QString& description)
{
    platform::DesktopNotifications::Notification bubble;
    bubble.applicationName = QStringLiteral("Brivanta");
    bubble.icon = QStringLiteral("brivanta");
    bubble.desktopEntry = QStringLiteral("brivanta");
    bubble.summary = title;
    bubble.body = description;
    // A click on the bubble itself; servers show no button for it.
    bubble.actions = {QStringLiteral("default"),
                      EXLocalizable::localize(QStringLiteral("NotificationShowBrivanta"))};
    // Sticky: a reminder waits until the user has seen it.
    bubble.expireTimeout = 0;
    bubble.urgency = platform::DesktopNotifications::Urgency::Normal;
    notifications_->notify(bubble);
}

void BVMacNotificationManager::activated(const QString& action, const QByteArray& token)
{
    if (action == QLatin1String("default") && activationHandler_)
        activationHandler_(token);
}

void BVMacNotificationManager::showInWindow(const platform::DesktopNotifications::Notification& bubble)
{
    using platform::DesktopNotifications;
    BVBrivantaApplicationDelegate* delegate = BVBrivantaApplicationDelegate::shared();
    QWidget* mainWindow = delegate ? delegate->window() : nullptr;
    auto* window = new QMessageBox(QMessageBox::Information,
                                   EXLocalizable::localize(QStringLiteral("Reminder")),
                                   DesktopNotifications::shortened(bubble.summary), QMessageBox::Ok,
                                   mainWindow);
    window->setObjectName(QStringLiteral("reminderWindow"));
    window->setInformativeText(DesktopNotifications::shortened(bubble.body));
    // A task's name and notes are the person's (or a peer's) text, never markup; the box would
    // guess at the informative text's format on its own.
    window->setTextFormat(Qt::PlainText);
    for (auto* label : window->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    window->setWindowModality(Qt::NonModal);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Keys being typed elsewhere stay there: a Return must not dismiss a reminder unread.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
    window->raise();
    if (mainWindow)
        QApplication::alert(mainWindow);
}
