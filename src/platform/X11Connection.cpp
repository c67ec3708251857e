/*
 * Gives access to Qt's own X11 connection, null when there is no GUI application or it does not
 * run on X11, and looks up atoms by name with a blocking round trip.
 */
#include "platform/X11Connection.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>

namespace platform::x11 {

xcb_connection_t* connection()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return nullptr;
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name, bool onlyIfExisting)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, onlyIfExisting ? 1 : 0, uint16_t(std::strlen(name)), name),
        nullptr);
    // A failed request gives XCB_ATOM_NONE, as does an unknown name with onlyIfExisting set.
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

} // namespace platform::x11
