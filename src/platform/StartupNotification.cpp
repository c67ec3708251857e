/*
 * Carries a program launch to its end on the desktop: the tokens come from the environment,
 * forPlatform picks one, and completeLaunch uses it around the caller's bringForward. On X11 the
 * token becomes a property of the window before bringForward, and the "remove" message goes to the
 * root window after it. On Wayland the token goes into the environment before bringForward, where
 * the activation request finds it. With a token that fails the checks, bringForward still runs but
 * nothing is marked or sent.
 */
#include "platform/StartupNotification.h"

#include "platform/X11Connection.h"

#include <QGuiApplication>
#include <QStringDecoder>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr qsizetype MaximumTokenLength = 512;

// The cast to uchar matters where char is signed: bytes from 0x80 up, as in any accented letter,
// would otherwise compare as negative and be refused as control characters.
bool isValidToken(const QByteArray& token)
{
    if (token.isEmpty() || token.size() > MaximumTokenLength)
        return false;
    for (const char c : token)
        if (uchar(c) < 0x20 || uchar(c) == 0x7f)
            return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder works lazily: turning its result into a QString is what runs it, so hasError()
    // has nothing to tell before this line.
    const QString text = utf8.decode(token);
    return !utf8.hasError();
}

// The message travels in pieces of 20 bytes, its closing NUL included: the first as
// _NET_STARTUP_INFO_BEGIN, the rest as _NET_STARTUP_INFO, to every client listening for property
// changes on the root window.
void sendToRoot(xcb_connection_t* connection, xcb_window_t window, const QByteArray& message)
{
    xcb_query_tree_reply_t* tree
        = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!tree)
        return;
    // The reply is heap memory that the caller must free, so the root's id is copied out first.
    const xcb_window_t root = tree->root;
    std::free(tree);
    const xcb_atom_t begin = platform::x11::atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = platform::x11::atom(connection, "_NET_STARTUP_INFO");
    // The closing NUL counts towards the pieces: a message of 40 bytes becomes 41 and goes out as
    // 20, 20 and 1.
    const QByteArray bytes = message + '\0';
    for (qsizetype sent = 0; sent < bytes.size(); sent += 20) {
        xcb_client_message_event_t event;
        // Zeroing the event leaves the unused bytes of a short last piece as NULs rather than
        // stack contents.
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = window;
        event.type = sent == 0 ? begin : more;
        std::memcpy(event.data.data8, bytes.constData() + sent,
                    size_t(std::min<qsizetype>(20, bytes.size() - sent)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
    // xcb only queues requests; without the flush the messages could wait in its buffer.
    xcb_flush(connection);
}

} // namespace

platform::LaunchTokens platform::LaunchTokens::fromEnvironment()
{
    return {qgetenv("DESKTOP_STARTUP_ID"), qgetenv("XDG_ACTIVATION_TOKEN")};
}

QByteArray platform::LaunchTokens::forPlatform(const QString& platformName) const
{
    const bool x11 = platformName == QLatin1String("xcb");
    const QByteArray& preferred = x11 ? startupId : activationToken;
    return preferred.isEmpty() ? (x11 ? activationToken : startupId) : preferred;
}

QByteArray platform::startupRemoveMessage(const QByteArray& startupId)
{
    if (!isValidToken(startupId))
        return {};
    QByteArray value = startupId;
    if (value.contains(' ') || value.contains('"') || value.contains('\\')) {
        // Backslashes go first, or the ones added before quotes would be doubled in turn. The
        // value a"b becomes a\"b and then, with its outer quotes, "a\"b".
        value.replace('\\', "\\\\").replace('"', "\\\"");
        value = '"' + value + '"';
    }
    return "remove: ID=" + value;
}

void platform::completeLaunch(QWidget* window, const QByteArray& token,
                              const std::function<void()>& bringForward)
{
    const QString platformName = QGuiApplication::platformName();
    if (platformName == QLatin1String("xcb")) {
        xcb_connection_t* connection = platform::x11::connection();
        const QByteArray remove = startupRemoveMessage(token);
        if (!connection || !window || remove.isEmpty()) {
            bringForward();
            return;
        }
        // winId() creates the native window if there is none yet, so the property can be set
        // before bringForward shows it.
        const xcb_window_t id = xcb_window_t(window->winId());
        // Window managers that prevent focus stealing read the launch's time from this id.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id,
                            platform::x11::atom(connection, "_NET_STARTUP_ID"),
                            platform::x11::atom(connection, "UTF8_STRING"), 8,
                            uint32_t(token.size()), token.constData());
        bringForward();
        sendToRoot(connection, id, remove);
        return;
    }
    // The prefix match also takes platform names such as "wayland-egl". An empty token fails
    // isValidToken, so the environment keeps what it had.
    if (platformName.startsWith(QLatin1String("wayland")) && isValidToken(token)
        && !token.contains(' '))
        // Qt's Wayland integration hands this token to the compositor with the next activation
        // request and then forgets it.
        qputenv("XDG_ACTIVATION_TOKEN", token);
    bringForward();
}
