/*
 * Puts an icon with a two-command menu in the status area and passes clicks and commands to the
 * callbacks it was given.
 */
#include "app/BVStatusAreaIcon.h"

#include "values/EXLocalizable.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

BVStatusAreaIcon::BVStatusAreaIcon(std::function<void()> show, std::function<void()> quit,
                                   QObject* parent)
    : QObject(parent)
{
    // Without a status area icon_ stays null, which the destructor and isShown() both test for.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    icon_ = new QSystemTrayIcon(QIcon(QStringLiteral(":/brivanta/desktop/brivanta.svg")), this);
    icon_->setToolTip(QStringLiteral("Brivanta"));
    // A menu has no parent widget; the destructor deletes it.
    auto* menu = new QMenu();
    menu->addAction(EXLocalizable::localize(QStringLiteral("StatusAreaShow")), this, show);
    menu->addSeparator();
    menu->addAction(EXLocalizable::localize(QStringLiteral("MenuQuit")), this, quit);
    icon_->setContextMenu(menu);
    // The reasons are filtered because a right click also activates the icon, and that one belongs
    // to the menu.
    connect(icon_, &QSystemTrayIcon::activated, this,
            [show](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    show();
            });
    icon_->show();
}

BVStatusAreaIcon::~BVStatusAreaIcon()
{
    // icon_ is still alive here: as a child object it is deleted by QObject's destructor, after
    // this body.
    if (icon_)
        delete icon_->contextMenu();
}

bool BVStatusAreaIcon::isShown() const
{
    return icon_ && icon_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}
