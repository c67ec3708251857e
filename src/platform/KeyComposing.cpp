#include "platform/KeyComposing.h"

#include "platform/X11Connection.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace platform {
namespace {

// A key code of the keyboard's range that no key symbol is mapped to.
std::optional<xcb_keycode_t> keyCodeOfNoKey(xcb_connection_t* connection)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)),
        nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<xcb_keycode_t> found;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perCode = reply->keysyms_per_keycode;
    for (int code = 0; code < count && !found && perCode > 0; ++code) {
        bool none = true;
        for (int i = 0; i < perCode && none; ++i)
            none = syms[code * perCode + i] == 0;
        if (none)
            found = xcb_keycode_t(setup->min_keycode + code);
    }
    std::free(reply);
    return found;
}

std::optional<uint32_t> cardinalProperty(xcb_connection_t* connection, xcb_window_t window,
                                         xcb_atom_t property, xcb_atom_t type)
{
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr);
    std::optional<uint32_t> value;
    if (reply && reply->type == type && reply->format == 32
        && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

// The time of the last input the window manager knows of for the window, as Qt wrote it: the
// press is stamped with it, so that taking it changes nothing the window manager reads. None
// before Qt wrote one: a press stamped 0 would be written back as the window's time, which tells
// the window manager never to activate the window.
std::optional<xcb_timestamp_t> lastUserTime(xcb_connection_t* connection, xcb_window_t window)
{
    const xcb_atom_t timeWindowAtom = x11::atom(connection, "_NET_WM_USER_TIME_WINDOW", true);
    const xcb_window_t timeWindow
        = cardinalProperty(connection, window, timeWindowAtom, XCB_ATOM_WINDOW).value_or(window);
    const std::optional<uint32_t> time
        = cardinalProperty(connection, timeWindow, x11::atom(connection, "_NET_WM_USER_TIME", true),
                           XCB_ATOM_CARDINAL);
    if (!time || *time == XCB_CURRENT_TIME)
        return std::nullopt;
    return xcb_timestamp_t(*time);
}

// Drops the press of the key code (and the shortcut check Qt makes for it) before anything sees
// it; goes once it did, or after a while when none came (another input method took it).
class DropKeyOfNoKey : public QObject {
public:
    explicit DropKeyOfNoKey(xcb_keycode_t code)
        : QObject(qApp)
        , code_(code)
    {
        qApp->installEventFilter(this);
        QTimer::singleShot(2000, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->nativeScanCode() != code_ || key->key() != 0)
            return false;
        if (type == QEvent::KeyPress)
            deleteLater();
        return true;
    }

private:
    quint32 code_;
};

} // namespace

void readyKeyComposing()
{
    static bool sent = false;
    QWidget* field = QApplication::focusWidget();
    if (sent || !field || !field->testAttribute(Qt::WA_InputMethodEnabled))
        return;
    xcb_connection_t* connection = x11::connection();
    QWidget* window = field->window();
    if (!connection || !window || !window->windowHandle())
        return;
    const std::optional<xcb_keycode_t> code = keyCodeOfNoKey(connection);
    if (!code)
        return;
    const auto target = xcb_window_t(window->winId());
    // Without a user time yet there is nothing to stamp the press with; the next search asks
    // again.
    const std::optional<xcb_timestamp_t> time = lastUserTime(connection, target);
    if (!time)
        return;
    sent = true;
    xcb_key_press_event_t press {};
    press.response_type = XCB_KEY_PRESS;
    press.detail = *code;
    press.time = *time;
    press.root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    press.event = target;
    press.child = XCB_NONE;
    press.same_screen = 1;
    new DropKeyOfNoKey(*code);
    xcb_send_event(connection, 0, target, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&press));
    xcb_flush(connection);
}

} // namespace platform
