// What a window manager does to a window when the person minimises it, for end-to-end tests whose
// X server runs none: the window is unmapped and its WM_STATE becomes Iconic (ICCCM 4.1.4), which
// is how an X client learns that it was minimised. Also whether a window is on the screen.
#pragma once

#include <QByteArray>
#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace WindowManagerStandIn {

namespace detail {

struct Connection {
    explicit Connection(const QString& display)
        : connection(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    {
    }
    ~Connection() { xcb_disconnect(connection); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    bool isValid() const { return connection && !xcb_connection_has_error(connection); }
    xcb_connection_t* connection;
};

inline xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

} // namespace detail

// Minimises `window` (an X window id, as xdotool prints it) on `display` (":N").
inline bool iconify(const QString& display, uint32_t window)
{
    detail::Connection x(display);
    if (!x.isValid())
        return false;
    const xcb_atom_t wmState = detail::atom(x.connection, "WM_STATE");
    const uint32_t iconic[2] = {3, XCB_WINDOW_NONE}; // IconicState, no icon window
    xcb_unmap_window(x.connection, window);
    xcb_change_property(x.connection, XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2,
                        iconic);
    // A round trip: the server has applied both requests when it answers.
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(
        x.connection, xcb_get_input_focus(x.connection), nullptr);
    const bool done = reply != nullptr;
    std::free(reply);
    return done;
}

// Whether `window` is mapped and viewable on `display`.
inline bool isViewable(const QString& display, uint32_t window)
{
    detail::Connection x(display);
    if (!x.isValid())
        return false;
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        x.connection, xcb_get_window_attributes(x.connection, window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

} // namespace WindowManagerStandIn
