/*
 * Turns a stored key combination into live key grabs and runs the action when a matching press
 * arrives. Registration finds the key codes that carry the combination's keysym, grabs them on
 * each screen's root window in each lock state, and installs the object as a native event filter,
 * which compares presses with what was grabbed. Without an X connection, a Wayland session goes
 * through a portal object instead, with neither grabs nor filter. registered_ gates both ways, and
 * the grabbed codes and masks are kept so that they can be released exactly as they were taken.
 */
#include "platform/GlobalHotKey.h"

#include "core/Log.h"
#include "platform/KeyMap.h"
#include "platform/PortalGlobalShortcut.h"
#include "platform/X11Connection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QMetaObject>
#include <QPointer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace platform {
namespace {

constexpr uint32_t NumLockKeysym = 0xff7f;

// Built on the first call and shared after that. Code 0 is a real entry ('a'), so a key code of 0
// does not mean "no key"; only a keysym of 0 does.
const QHash<uint16_t, uint32_t>& keysymTable()
{
    // Mac virtual key codes of the US layout to X keysyms (Latin-1 keysyms are their characters).
    static const QHash<uint16_t, uint32_t> table = {
        {0, 'a'},     {1, 's'},     {2, 'd'},     {3, 'f'},     {4, 'h'},     {5, 'g'},
        {6, 'z'},     {7, 'x'},     {8, 'c'},     {9, 'v'},     {11, 'b'},    {12, 'q'},
        {13, 'w'},    {14, 'e'},    {15, 'r'},    {16, 'y'},    {17, 't'},    {18, '1'},
        {19, '2'},    {20, '3'},    {21, '4'},    {22, '6'},    {23, '5'},    {24, '='},
        {25, '9'},    {26, '7'},    {27, '-'},    {28, '8'},    {29, '0'},    {30, ']'},
        {31, 'o'},    {32, 'u'},    {33, '['},    {34, 'i'},    {35, 'p'},    {36, 0xff0d},
        {37, 'l'},    {38, 'j'},    {39, '\''},   {40, 'k'},    {41, ';'},    {42, '\\'},
        {43, ','},    {44, '/'},    {45, 'n'},    {46, 'm'},    {47, '.'},    {48, 0xff09},
        {49, ' '},    {50, '`'},    {51, 0xff08}, {53, 0xff1b}, {65, 0xffae}, {67, 0xffaa},
        {69, 0xffab}, {75, 0xffaf}, {76, 0xff8d}, {78, 0xffad}, {81, 0xffbd}, {82, 0xffb0},
        {83, 0xffb1}, {84, 0xffb2}, {85, 0xffb3}, {86, 0xffb4}, {87, 0xffb5}, {88, 0xffb6},
        {89, 0xffb7}, {91, 0xffb8}, {92, 0xffb9}, {96, 0xffc2}, {97, 0xffc3}, {98, 0xffc4},
        {99, 0xffc0}, {100, 0xffc5}, {101, 0xffc6}, {103, 0xffc8}, {105, 0xffca},
        {107, 0xffcb}, {109, 0xffc7}, {111, 0xffc9}, {113, 0xffcc}, {114, 0xff6a},
        {115, 0xff50}, {116, 0xff55}, {117, 0xffff}, {118, 0xffc1}, {119, 0xff57},
        {120, 0xffbf}, {121, 0xff56}, {122, 0xffbe}, {123, 0xff51}, {124, 0xff53},
        {125, 0xff54}, {126, 0xff52},
    };
    return table;
}

// One root window per screen of the display; a grab on one root does not cover the other screens.
QList<xcb_window_t> roots(xcb_connection_t* connection)
{
    QList<xcb_window_t> windows;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
         xcb_screen_next(&it))
        windows.append(it.data->root);
    return windows;
}

// The server's keyboard and modifier maps, asked for together so that both answers come back in
// one round trip; the keyboard map is read once for every key looked up in it.
class ServerKeyMaps {
public:
    explicit ServerKeyMaps(xcb_connection_t* connection)
        : setup_(xcb_get_setup(connection))
    {
        // Both ends of the range count, hence the + 1: codes 8 to 255 are 248, which fits the
        // request's one-byte count.
        const int count = setup_->max_keycode - setup_->min_keycode + 1;
        const auto keyboardCookie
            = xcb_get_keyboard_mapping(connection, setup_->min_keycode, uint8_t(count));
        const auto modifierCookie = xcb_get_modifier_mapping(connection);
        keyboard_ = xcb_get_keyboard_mapping_reply(connection, keyboardCookie, nullptr);
        modifiers_ = xcb_get_modifier_mapping_reply(connection, modifierCookie, nullptr);
    }
    ~ServerKeyMaps()
    {
        // xcb hands out replies allocated with malloc, so they go back through free(), which
        // accepts the null of a failed request.
        std::free(keyboard_);
        std::free(modifiers_);
    }
    // A copy would free the same replies a second time.
    ServerKeyMaps(const ServerKeyMaps&) = delete;
    ServerKeyMaps& operator=(const ServerKeyMaps&) = delete;

    // The key codes that give `keysym` without a level shift or with Shift, as the server maps
    // them now.
    QList<uint8_t> keyCodesOf(uint32_t keysym) const
    {
        QList<uint8_t> codes;
        if (!keyboard_)
            return codes;
        const int count = setup_->max_keycode - setup_->min_keycode + 1;
        const int perCode = keyboard_->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keyboard_);
        // The map is one flat array with perCode keysyms for each key code in turn: with 4 per
        // code, the Shift level of the third code is syms[2 * 4 + 1]. The break keeps a code from
        // being listed twice when both levels carry the keysym.
        for (int code = 0; code < count && perCode > 0; ++code)
            for (int level = 0; level < std::min(perCode, 2); ++level)
                if (syms[code * perCode + level] == keysym) {
                    codes.append(uint8_t(setup_->min_keycode + code));
                    break;
                }
        return codes;
    }

    // The modifier mask that Num Lock sets (it differs between keyboard maps); 0 when none.
    uint16_t numLockMask() const
    {
        if (!modifiers_)
            return 0;
        const QList<uint8_t> numLock = keyCodesOf(NumLockKeysym);
        uint16_t mask = 0;
        const int perModifier = modifiers_->keycodes_per_modifier;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers_);
        // The reply has one row of perModifier key codes for each of the eight modifiers, with 0
        // in unused places. The row number is the bit number: Num Lock in row 4 gives 1 << 4 = 16.
        for (int modifier = 0; modifier < 8; ++modifier)
            for (int i = 0; i < perModifier; ++i)
                if (codes[modifier * perModifier + i] != 0
                    && numLock.contains(codes[modifier * perModifier + i]))
                    mask |= uint16_t(1 << modifier);
        return mask;
    }

private:
    // Belongs to the connection, so it is not freed here.
    const xcb_setup_t* setup_;
    xcb_get_keyboard_mapping_reply_t* keyboard_ = nullptr;
    xcb_get_modifier_mapping_reply_t* modifiers_ = nullptr;
};

// The lock modifiers a press may carry besides the combination's own.
QList<uint16_t> lockCombinations(uint16_t numLock)
{
    // X compares a grab's modifiers exactly, so each lock state needs a grab of its own. With Num
    // Lock on 16 the masks are 0, 2, 16 and 18; without a Num Lock bit of its own, 0 and 2 are
    // enough.
    QList<uint16_t> masks = {0, GlobalHotKey::XLock};
    if (numLock != 0 && numLock != GlobalHotKey::XLock)
        masks << numLock << uint16_t(numLock | GlobalHotKey::XLock);
    return masks;
}

} // namespace

GlobalHotKey::GlobalHotKey(QString identifier, uint16_t keyCode, uint64_t modifierFlags,
                           QObject* parent)
    : QObject(parent), identifier_(std::move(identifier)), keyCode_(keyCode),
      modifierFlags_(modifierFlags)
{
}

GlobalHotKey::~GlobalHotKey()
{
    // Passive grabs last as long as the connection unless they are released.
    unregisterHotKey();
}

// Command with Shift gives 4 | 1 = 5. Flags other than these four are ignored.
uint16_t GlobalHotKey::xModifiers(uint64_t modifierFlags)
{
    uint16_t mask = 0;
    if (modifierFlags & ShiftKeyMask)
        mask |= XShift;
    if (modifierFlags & CommandKeyMask)
        mask |= XControl;
    if (modifierFlags & ControlKeyMask)
        mask |= XMod4;
    if (modifierFlags & OptionKeyMask)
        mask |= XMod1;
    return mask;
}

uint32_t GlobalHotKey::keysym(uint16_t keyCode)
{
    return keysymTable().value(keyCode, 0);
}

QString GlobalHotKey::describe(uint16_t keyCode, uint64_t modifierFlags)
{
    QStringList parts;
    if (modifierFlags & CommandKeyMask)
        parts << QStringLiteral("Ctrl");
    if (modifierFlags & ControlKeyMask)
        parts << QStringLiteral("Super");
    if (modifierFlags & OptionKeyMask)
        parts << QStringLiteral("Alt");
    if (modifierFlags & ShiftKeyMask)
        parts << QStringLiteral("Shift");
    static const QHash<uint32_t, QString> names = {
        {' ', QStringLiteral("Space")},      {0xff0d, QStringLiteral("Return")},
        {0xff09, QStringLiteral("Tab")},     {0xff08, QStringLiteral("Backspace")},
        {0xff1b, QStringLiteral("Escape")},  {0xffff, QStringLiteral("Delete")},
        {0xff50, QStringLiteral("Home")},    {0xff57, QStringLiteral("End")},
        {0xff55, QStringLiteral("PageUp")},  {0xff56, QStringLiteral("PageDown")},
        {0xff51, QStringLiteral("Left")},    {0xff53, QStringLiteral("Right")},
        {0xff52, QStringLiteral("Up")},      {0xff54, QStringLiteral("Down")},
    };
    const uint32_t sym = keysym(keyCode);
    // Names from the table win, then function keys count from 0xffbe (0xffc2 is 4 further on, so
    // F5), then printable characters appear in upper case. What is left shows its raw code: code
    // 114 has keysym 0xff6a, which fits none of these, and reads "key 114".
    if (names.contains(sym))
        parts << names.value(sym);
    else if (sym >= 0xffbe && sym <= 0xffcc)
        parts << QStringLiteral("F") + QString::number(sym - 0xffbe + 1);
    else if (sym > ' ' && sym < 0x7f)
        parts << QString(QChar(sym)).toUpper();
    else
        parts << QStringLiteral("key ") + QString::number(keyCode);
    return parts.join(u'+');
}

void GlobalHotKey::setKeyCombo(uint16_t keyCode, uint64_t modifierFlags)
{
    const bool wasRegistered = registered_;
    // registerHotKey() returns at once for a live key, so the old combination has to go first. If
    // the new one cannot be had, the key stays unregistered, which a caller sees only through
    // isRegistered().
    unregisterHotKey();
    keyCode_ = keyCode;
    modifierFlags_ = modifierFlags;
    if (wasRegistered)
        registerHotKey();
}

bool GlobalHotKey::registerHotKey()
{
    if (registered_)
        return true;
    if (!x11::connection()) {
        // Wayland lets no application grab keys; there the portal may bind it for us.
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            return askPortal();
        return false;
    }
    if (!grab())
        return false;
    registered_ = true;
    // Installed only once the grab holds, and taken out again by unregisterHotKey().
    QCoreApplication::instance()->installNativeEventFilter(this);
    return true;
}

bool GlobalHotKey::askPortal()
{
    const QString trigger = PortalGlobalShortcut::trigger(keysym(keyCode_), modifierFlags_);
    if (!portal_) {
        portal_ = new PortalGlobalShortcut(QDBusConnection::sessionBus(), identifier_,
                                           QStringLiteral("Quick entry of a new task"), trigger,
                                           this);
        // The action is looked up when the key fires, so setAction() may also come after
        // registration.
        portal_->setAction([this] {
            if (registered_ && action_)
                action_();
        });
        portal_->setBound([this](bool bound) {
            if (bound)
                return;
            registered_ = false;
            platform::log(QStringLiteral(
                              "WARNING: The desktop did not give Brivanta a global key (%1); "
                              "bind \"brivanta --quick-entry\" to a shortcut in the desktop's "
                              "keyboard settings for quick entry from anywhere.")
                              .arg(portal_->failure()));
        });
    }
    // Set before start(), so that a refusal reported during that call is not overwritten; the flag
    // is read back for the result for the same reason.
    registered_ = true;
    portal_->start();
    return registered_;
}

void GlobalHotKey::unregisterHotKey()
{
    if (!registered_)
        return;
    registered_ = false;
    // A key bound through the portal has no filter installed and no grabs to undo.
    if (portal_) {
        // A new combination needs a new session: the portal keeps a session's first binding.
        delete portal_;
        portal_ = nullptr;
        return;
    }
    // The key may be destroyed after the application object, when there is nothing left to remove
    // the filter from.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
    ungrab();
}

// All or nothing: one refused request gives up the others too, so the key is never live in some
// lock states or on some screens only. The caller looks after registered_ and the event filter.
bool GlobalHotKey::grab()
{
    xcb_connection_t* connection = x11::connection();
    const uint32_t sym = keysym(keyCode_);
    // Filled only for a real keysym. Unused places in the server's map hold 0, so looking up 0
    // would match unrelated keys. When it stays empty, so does codes, and the function returns
    // before maps is used again.
    std::optional<ServerKeyMaps> maps;
    if (sym)
        maps.emplace(connection);
    const QList<uint8_t> codes = maps ? maps->keyCodesOf(sym) : QList<uint8_t>();
    const QString name = describe(keyCode_, modifierFlags_);
    if (codes.isEmpty()) {
        platform::log(QStringLiteral("WARNING: The quick-entry key %1 is not on this keyboard; "
                                     "no global quick-entry key is set.")
                          .arg(name));
        return false;
    }
    grabbedModifiers_ = xModifiers(modifierFlags_);
    numLockMask_ = maps->numLockMask();
    // All requests are sent before the first is checked, which saves a round trip for each grab.
    // One screen, two key codes and four lock states make 1 * 2 * 4 = 8 cookies.
    QList<xcb_void_cookie_t> cookies;
    for (xcb_window_t root : roots(connection))
        for (uint8_t code : codes)
            for (uint16_t extra : lockCombinations(numLockMask_)) {
                cookies.append(xcb_grab_key_checked(connection, 1, root,
                                                    uint16_t(grabbedModifiers_ | extra), code,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            }
    // Stored before the checks, because ungrab() works from this list when a refusal has to be
    // undone.
    grabbedKeyCodes_ = codes;
    bool taken = false;
    // Runs to the end even after a refusal, so that each error is collected and freed.
    for (const xcb_void_cookie_t& cookie : cookies)
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            taken = true;
            std::free(error);
        }
    if (taken) {
        ungrab();
        platform::log(QStringLiteral("WARNING: The quick-entry key %1 is taken by another "
                                     "application; choose another key in the preferences, or "
                                     "bind \"brivanta --quick-entry\" to a shortcut in the "
                                     "desktop's keyboard settings.")
                          .arg(name));
        return false;
    }
    return true;
}

// Repeats the loops of grab() with the stored codes and masks rather than fresh lookups: after a
// keyboard change the server's maps no longer tell what was grabbed. Releasing a combination that
// was refused has no effect.
void GlobalHotKey::ungrab()
{
    xcb_connection_t* connection = x11::connection();
    if (!connection || grabbedKeyCodes_.isEmpty())
        return;
    for (xcb_window_t root : roots(connection))
        for (uint8_t code : grabbedKeyCodes_)
            for (uint16_t extra : lockCombinations(numLockMask_))
                xcb_ungrab_key(connection, code, root, uint16_t(grabbedModifiers_ | extra));
    // Nothing here waits for an answer, so the flush is what sends the requests now.
    xcb_flush(connection);
    // An empty list means nothing is grabbed, so a second call returns early.
    grabbedKeyCodes_.clear();
}

// The result is false on each path, so the toolkit also handles the events seen here.
bool GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!registered_ || eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit only flags an event sent by a client; the lower seven hold the type.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS) {
        auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        // Bits from 8 up are not modifier keys, and the locks are taken out. With Num Lock on 16,
        // Ctrl pressed under both locks arrives as 4 + 2 + 16 = 22 and leaves 4, the mask that was
        // grabbed.
        const uint16_t held = press->state & 0xff & ~uint16_t(XLock | numLockMask_);
        if (grabbedKeyCodes_.contains(press->detail) && held == grabbedModifiers_) {
            // Queued, so the toolkit first sees the press and its time: a window shown for it
            // may then come to the front.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (action_)
                        action_();
                },
                Qt::QueuedConnection);
        }
    } else if (type == XCB_MAPPING_NOTIFY) {
        auto* notify = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        // Modifier changes count as well as keyboard changes, because Num Lock may have moved to
        // another bit; a new pointer mapping moves no keys.
        if (notify->request != XCB_MAPPING_POINTER) {
            // The key may now sit on another key code: grab it where it is now.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // The key may have been unregistered between the event and this queued call.
                    if (!registered_)
                        return;
                    ungrab();
                    // After a failed grab() nothing is grabbed and the warning is logged; this
                    // clears the flag and removes the filter.
                    if (!grab())
                        unregisterHotKey();
                },
                Qt::QueuedConnection);
        }
    }
    return false;
}

} // namespace platform
