/*
 * Binds one global shortcut through the desktop portal over D-Bus, in two asynchronous requests.
 * start() asks for a session; onResponse() takes the session handle and asks to bind the shortcut;
 * the second response makes the state Bound, and from then on onActivated() runs the action. Both
 * steps share the pending method and path, so only one request is awaited at a time. generation_
 * grows on each start() and stop(), which makes replies to earlier calls recognisable as stale.
 * Errors meet in fail(), which tidies up and reports false.
 */
#include "platform/PortalGlobalShortcut.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>
#include <QList>
#include <QMetaType>

#include <algorithm>

namespace {

const QString Portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Cocoa modifier bits, as the preferences store them.
constexpr uint64_t ShiftKeyMask = 1 << 17;
constexpr uint64_t ControlKeyMask = 1 << 18;
constexpr uint64_t OptionKeyMask = 1 << 19;
constexpr uint64_t CommandKeyMask = 1 << 20;

} // namespace

// One shortcut as the portal sends and takes it: an id and its properties, "(sa{sv})".
struct PortalShortcut {
    // The order of the two fields is the order on the wire, in both stream operators below.
    QString id;
    QVariantMap properties;
};
// Lets the type travel inside a QVariant, which the list of shortcuts in the bind call needs.
Q_DECLARE_METATYPE(PortalShortcut)

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    // Has to read exactly what operator<< writes, in the same order, or the signatures no longer
    // agree.
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace platform {

PortalGlobalShortcut::PortalGlobalShortcut(QDBusConnection bus, QString id, QString description,
                                           QString trigger, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , id_(std::move(id))
    , description_(std::move(description))
    , trigger_(std::move(trigger))
{
    // Qt D-Bus can only marshal registered types, so both the struct and its list are registered
    // before any call is made.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalGlobalShortcut::~PortalGlobalShortcut()
{
    // Ends the session at the portal too, so the shortcut does not stay bound for an object that
    // is gone.
    stop();
}

// Builds the portal's trigger text, modifiers first: keysym 'a' with Shift and Command gives
// "SHIFT+CTRL+a". A keysym outside the table, digits, lower-case letters and function keys gives
// an empty string; that includes upper-case letters such as 'A'.
QString PortalGlobalShortcut::trigger(uint32_t keysym, uint64_t modifierFlags)
{
    // The keysym names of the printable ASCII keys that are not letters or digits.
    static const QHash<uint32_t, QString> names = {
        {' ', QStringLiteral("space")},        {'!', QStringLiteral("exclam")},
        {'"', QStringLiteral("quotedbl")},     {'#', QStringLiteral("numbersign")},
        {'$', QStringLiteral("dollar")},       {'%', QStringLiteral("percent")},
        {'&', QStringLiteral("ampersand")},    {'\'', QStringLiteral("apostrophe")},
        {'(', QStringLiteral("parenleft")},    {')', QStringLiteral("parenright")},
        {'*', QStringLiteral("asterisk")},     {'+', QStringLiteral("plus")},
        {',', QStringLiteral("comma")},        {'-', QStringLiteral("minus")},
        {'.', QStringLiteral("period")},       {'/', QStringLiteral("slash")},
        {':', QStringLiteral("colon")},        {';', QStringLiteral("semicolon")},
        {'<', QStringLiteral("less")},         {'=', QStringLiteral("equal")},
        {'>', QStringLiteral("greater")},      {'?', QStringLiteral("question")},
        {'@', QStringLiteral("at")},           {'[', QStringLiteral("bracketleft")},
        {'\\', QStringLiteral("backslash")},   {']', QStringLiteral("bracketright")},
        {'^', QStringLiteral("asciicircum")},  {'_', QStringLiteral("underscore")},
        {'`', QStringLiteral("grave")},        {'{', QStringLiteral("braceleft")},
        {'|', QStringLiteral("bar")},          {'}', QStringLiteral("braceright")},
        {'~', QStringLiteral("asciitilde")},   {0xff0d, QStringLiteral("Return")},
        {0xff09, QStringLiteral("Tab")},       {0xff08, QStringLiteral("BackSpace")},
        {0xff1b, QStringLiteral("Escape")},    {0xffff, QStringLiteral("Delete")},
        {0xff50, QStringLiteral("Home")},      {0xff57, QStringLiteral("End")},
        {0xff55, QStringLiteral("Page_Up")},   {0xff56, QStringLiteral("Page_Down")},
        {0xff51, QStringLiteral("Left")},      {0xff53, QStringLiteral("Right")},
        {0xff52, QStringLiteral("Up")},        {0xff54, QStringLiteral("Down")},
    };
    // Function keys are counted from 0xffbe: that one gives F1, and 0xffcc, 14 further, gives F15.
    QString key;
    if (names.contains(keysym))
        key = names.value(keysym);
    else if ((keysym >= '0' && keysym <= '9') || (keysym >= 'a' && keysym <= 'z'))
        key = QChar(char16_t(keysym));
    else if (keysym >= 0xffbe && keysym <= 0xffcc)
        key = QStringLiteral("F") + QString::number(keysym - 0xffbe + 1);
    else
        return {};
    QStringList parts;
    if (modifierFlags & ShiftKeyMask)
        parts << QStringLiteral("SHIFT");
    // Command, the Mac's main shortcut modifier, becomes CTRL here, and Control moves to LOGO, so
    // the two stay distinct.
    if (modifierFlags & CommandKeyMask)
        parts << QStringLiteral("CTRL");
    if (modifierFlags & OptionKeyMask)
        parts << QStringLiteral("ALT");
    if (modifierFlags & ControlKeyMask)
        parts << QStringLiteral("LOGO");
    parts << key;
    return parts.join(u'+');
}

void PortalGlobalShortcut::start()
{
    // A repeated call does nothing while binding or bound; from Idle or Failed it begins afresh.
    if (state_ == State::Binding || state_ == State::Bound)
        return;
    state_ = State::Binding;
    failure_.clear();
    boundTrigger_.clear();
    ++generation_;
    // The address tells live objects apart and the generation tells this object's attempts apart,
    // so each attempt has its own request path.
    const QString token = QStringLiteral("brivanta_%1_%2").arg(quintptr(this)).arg(generation_);
    request(QStringLiteral("CreateSession"),
            {QVariantMap {{QStringLiteral("handle_token"), token},
                          {QStringLiteral("session_handle_token"), token}}},
            token);
}

void PortalGlobalShortcut::stop()
{
    // Makes the watcher of a call still under way ignore its reply.
    ++generation_;
    stopListeningForResponse();
    closeSession();
    // A failure stays visible after stop(); only the next start() clears it.
    if (state_ != State::Failed)
        state_ = State::Idle;
}

void PortalGlobalShortcut::closeSession()
{
    // No session yet, or already closed: makes the call harmless from stop() and fail() at any
    // stage.
    if (session_.isEmpty())
        return;
    bus_.disconnect(Portal, PortalPath, ShortcutsInterface, QStringLiteral("Activated"), this,
                    SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    // The reply is not awaited, so this also works from the destructor.
    bus_.asyncCall(QDBusMessage::createMethodCall(
        Portal, session_, QStringLiteral("org.freedesktop.portal.Session"),
        QStringLiteral("Close")));
    session_.clear();
}

void PortalGlobalShortcut::request(const QString& method, const QVariantList& arguments,
                                   const QString& token)
{
    // The answer comes as a signal on a path made of our bus name and the token; listen there
    // before asking, or a quick portal's answer is lost.
    QString sender = bus_.baseService();
    // A bus name such as ":1.42" becomes "1_42", since object paths allow neither colon nor dot;
    // the path then ends in "/request/1_42/" and the token.
    sender.remove(0, sender.startsWith(u':') ? 1 : 0).replace(u'.', u'_');
    pendingMethod_ = method;
    pendingRequestPath_ = PortalPath + QStringLiteral("/request/") + sender + u'/' + token;
    bus_.connect(Portal, pendingRequestPath_, RequestInterface, QStringLiteral("Response"), this,
                 SLOT(onResponse(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(Portal, PortalPath, ShortcutsInterface,
                                                       method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // The generation alone is not enough: the session's response may arrive before this reply and
    // start the bind request in the same generation, so the method is compared as well.
    const uint64_t generation = generation_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, generation, method] {
                // Comes before the early returns so that stale watchers are deleted too.
                watcher->deleteLater();
                if (generation != generation_ || pendingMethod_ != method)
                    return;
                const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
                if (reply.isError()) {
                    fail(reply.error().message());
                    return;
                }
                // An older portal may answer on a path of its own choosing.
                const QString path = reply.value().path();
                if (path != pendingRequestPath_) {
                    // Drops the expected path and also clears pendingMethod_, which is why the
                    // method is set again before listening on the new path.
                    stopListeningForResponse();
                    pendingMethod_ = method;
                    pendingRequestPath_ = path;
                    bus_.connect(Portal, path, RequestInterface, QStringLiteral("Response"), this,
                                 SLOT(onResponse(uint, QVariantMap)));
                }
            });
}

void PortalGlobalShortcut::onResponse(uint response, const QVariantMap& results)
{
    // Copied first because stopListeningForResponse() clears it, and the copy decides below which
    // step was answered.
    const QString method = pendingMethod_;
    stopListeningForResponse();
    if (state_ != State::Binding)
        return;
    // The portal answers 0 for success and 1 when the user cancelled; other values mean the
    // request ended in some other way.
    if (response != 0) {
        fail(response == 1 ? QStringLiteral("the shortcut was declined")
                           : QStringLiteral("the portal refused the shortcut"));
        return;
    }
    if (method == QLatin1String("CreateSession")) {
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        // Accepts the handle either as an object path or as a plain string.
        session_ = handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
            ? handle.value<QDBusObjectPath>().path()
            : handle.toString();
        if (session_.isEmpty()) {
            fail(QStringLiteral("the portal opened no session"));
            return;
        }
        // Connected before binding, so an activation right after the bind is not missed by a late
        // subscription; onActivated() still drops any that come before Bound.
        bus_.connect(Portal, PortalPath, ShortcutsInterface, QStringLiteral("Activated"), this,
                     SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        const QList<PortalShortcut> shortcuts {
            {id_,
             {{QStringLiteral("description"), description_},
              {QStringLiteral("preferred_trigger"), trigger_}}}};
        // The "bind" in the token keeps this request's path apart from the session request's, as
        // both use the same generation.
        const QString token = QStringLiteral("brivanta_bind_%1_%2")
                                  .arg(quintptr(this))
                                  .arg(generation_);
        // The answer comes back to this same slot, now with BindShortcuts as the pending method,
        // and takes the path below.
        request(QStringLiteral("BindShortcuts"),
                {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts),
                 QString(), QVariantMap {{QStringLiteral("handle_token"), token}}},
                token);
        return;
    }
    QList<PortalShortcut> bound;
    const QVariant list = results.value(QStringLiteral("shortcuts"));
    // The nested array arrives undecoded as a QDBusArgument; if it is absent, bound stays empty
    // and the search below fails.
    if (list.canConvert<QDBusArgument>())
        list.value<QDBusArgument>() >> bound;
    const auto ours = std::find_if(bound.begin(), bound.end(),
                                   [this](const PortalShortcut& s) { return s.id == id_; });
    if (ours == bound.end()) {
        fail(QStringLiteral("the portal bound no key to it"));
        return;
    }
    // The portal or the user may have chosen another key than the preferred one, so its own
    // description is kept.
    boundTrigger_ = ours->properties.value(QStringLiteral("trigger_description")).toString();
    // Set before the callback, so that the callback already finds the shortcut bound.
    state_ = State::Bound;
    if (bound_)
        bound_(true);
}

void PortalGlobalShortcut::onActivated(const QDBusObjectPath& session, const QString& id,
                                       qulonglong, const QVariantMap&)
{
    // The signal is subscribed on the portal's common path, not per session, so the session and
    // the id are both checked.
    if (state_ == State::Bound && session.path() == session_ && id == id_ && action_)
        action_();
}

void PortalGlobalShortcut::fail(const QString& why)
{
    // Listening and the session end and the state and reason are set before the callback, so the
    // callback can read the failure or call start() again without later lines overwriting the new
    // attempt.
    stopListeningForResponse();
    closeSession();
    state_ = State::Failed;
    failure_ = why;
    if (bound_)
        bound_(false);
}

void PortalGlobalShortcut::stopListeningForResponse()
{
    if (pendingRequestPath_.isEmpty())
        return;
    // The disconnect needs the very path used to connect, so it comes before the path is cleared;
    // the empty path then marks that nothing is awaited.
    bus_.disconnect(Portal, pendingRequestPath_, RequestInterface, QStringLiteral("Response"),
                    this, SLOT(onResponse(uint, QVariantMap)));
    pendingRequestPath_.clear();
    pendingMethod_.clear();
}

} // namespace platform
