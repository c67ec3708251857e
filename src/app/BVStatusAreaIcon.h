// BVStatusAreaIcon: Brivanta's icon in the desktop's status area (the dock's stand-in): a click
// shows the main window, its menu holds the dock menu's commands. Closing the main window only
// hides it while the icon exists, so reminders, the hot key and links keep working.
#pragma once

#include <QObject>

#include <functional>

class QSystemTrayIcon;

class BVStatusAreaIcon : public QObject {
    Q_OBJECT

public:
    // `show` brings the main window back, `quit` quits.
    BVStatusAreaIcon(std::function<void()> show, std::function<void()> quit,
                     QObject* parent = nullptr);
    ~BVStatusAreaIcon() override;

    // Whether the desktop has a status area now; false means the icon is not shown and closing
    // the window should quit.
    bool isShown() const;

private:
    QSystemTrayIcon* icon_ = nullptr;
};
