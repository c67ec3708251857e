// platform::StartupNotification: the desktop's feedback for a launch (the busy cursor or spinning
// icon from a launcher click until the program's window is up). On X11 a launch hands the program
// a startup id (DESKTOP_STARTUP_ID) that the process showing the window ends with a "remove"
// message on the root window; on Wayland an activation token (XDG_ACTIVATION_TOKEN) that lets the
// window come forward. A second start that hands over to a running instance passes its token on,
// and the running instance completes the launch.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QWidget;

namespace platform {

struct LaunchTokens {
    QByteArray startupId;       // DESKTOP_STARTUP_ID
    QByteArray activationToken; // XDG_ACTIVATION_TOKEN

    // The tokens in this process's environment. Read before the GUI application is made: its X11
    // connection takes the startup id out of the environment.
    static LaunchTokens fromEnvironment();

    // The one a running instance needs to complete this launch on the desktop of `platformName`
    // (QGuiApplication::platformName(): "xcb", "wayland", ...): the startup id on X11, the
    // activation token elsewhere, the other one when that is all there is; empty when none.
    QByteArray forPlatform(const QString& platformName) const;
};

// Completes a launch handed over by another start: on X11 marks `window` with the launch's startup
// id (so the window manager may let it come forward), calls `bringForward` (which shows and
// activates the window), then sends the "remove" message that ends the launch feedback; on Wayland
// makes `token` the activation token of the window's next activation request, then calls
// `bringForward`. A token that is empty or malformed only brings the window forward. Main thread.
void completeLaunch(QWidget* window, const QByteArray& token,
                    const std::function<void()>& bringForward);

// The text of the X11 message that ends the launch `startupId` ("remove: ID=..."), the value
// quoted as the protocol asks when it holds a space, quote or backslash; empty when the id cannot
// be sent (empty, longer than 512 bytes, with control characters, or not UTF-8).
QByteArray startupRemoveMessage(const QByteArray& startupId);

} // namespace platform
