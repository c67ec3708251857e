// The X server connection Qt holds, for the few desktop conventions Qt does not speak (launch
// feedback, a key grab on the root window, a synthetic key press). Used inside this folder only.
#pragma once

#include <xcb/xcb.h>

namespace platform::x11 {

// Null outside X11 (Wayland, offscreen) and without a GUI application.
xcb_connection_t* connection();

// The atom named `name`; with `onlyIfExisting`, none when no client made it yet rather than
// making it.
xcb_atom_t atom(xcb_connection_t* connection, const char* name, bool onlyIfExisting = false);

} // namespace platform::x11
