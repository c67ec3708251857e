// BVMacNotificationManager: the reminders' desktop notifications: one bubble per due reminder,
// sent to the desktop's notification server, and a click on a bubble that brings Brivanta's main
// window forward. Where no notification server runs, each reminder shows in a small window of
// its own instead, so that none is lost.
#pragma once

#include "platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

// Every bubble is Brivanta's ("Brivanta", icon "brivanta"), stays until the user closes it and
// has normal urgency. Sending never waits for the server. Main thread only.
class BVMacNotificationManager : public QObject {
    Q_OBJECT

public:
    // The shared manager, made on the first call on the session bus and kept for the process (it
    // goes with the application object).
    static BVMacNotificationManager* defaultNotificationManager();
    // Replaces the shared manager (tests); not owned, null makes a new one on the next call.
    static void setDefaultNotificationManager(BVMacNotificationManager* manager);

    // Speaks on `connection`; stopped.
    explicit BVMacNotificationManager(const QDBusConnection& connection,
                                      QObject* parent = nullptr);
    ~BVMacNotificationManager() override;

    // Starts or stops hearing the clicks on the bubbles.
    void start();
    void stop();
    bool isStarted() const;

    // One bubble: the title as its summary, the description (plain text, may be empty) as its
    // body.
    void sendNotificationWithTitle(const QString& title, const QString& description);

    // What a click on a bubble does, given the server's activation token (empty when none). By
    // default the main window comes forward.
    void setActivationHandler(std::function<void(const QByteArray& token)> handler)
    {
        activationHandler_ = std::move(handler);
    }

    platform::DesktopNotifications& notifications() { return *notifications_; }

private:
    void activated(const QString& action, const QByteArray& token);
    void showInWindow(const platform::DesktopNotifications::Notification& bubble);

    platform::DesktopNotifications* notifications_;
    std::function<void(const QByteArray&)> activationHandler_;
};
