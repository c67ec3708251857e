// The quick-entry key on desktops where only the portal may bind a global key: the session and
// binding dance against a portal of the test's own on a private bus, presses reaching the action
// only for our session and shortcut, and each way the portal can say no.
#include "platform/PortalGlobalShortcut.h"

#include "EventLoop.h"
#include "PrivateBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <optional>

using platform::PortalGlobalShortcut;

namespace {

// One entry of the shortcut lists the portal exchanges: an id and its properties, on the bus a
// structure of a string and a dictionary.
struct FakeShortcut {
    QString id;
    QVariantMap properties;
};

} // namespace

// Lets the type travel inside a QVariant. The macro specialises a Qt template and so has to stand
// outside the unnamed namespace, which is closed and reopened around it.
Q_DECLARE_METATYPE(FakeShortcut)

namespace {

// Field order is the wire format: id first, then properties, the same in both operators.
QDBusArgument& operator<<(QDBusArgument& argument, const FakeShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, FakeShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The GlobalShortcuts portal as a desktop offers it: answers each request on its request path,
// binds what it is asked (or says no as told), and records what it saw.
class FakePortal : public QDBusVirtualObject {
public:
    // Tests set these before the shortcut starts. A code of 0 means success; any other is a
    // refusal.
    uint sessionAnswer = 0; // the Response code of CreateSession
    uint bindAnswer = 0;    // of BindShortcuts
    bool bindsNothing = false;
    // Spelt differently from the trigger the tests ask for, so a test can tell that the shortcut
    // reports the portal's answer and not its own request.
    QString boundTrigger = QStringLiteral("Ctrl+Super+.");

    // What the last BindShortcuts call asked for, the paths that were closed, and the session
    // handed out last.
    QList<FakeShortcut> asked;
    QStringList closedSessions;
    QString lastSession;

    // The list types are registered first, since messages cannot be read or written without them.
    // The object is in place before the service name is claimed, so whoever sees the name finds
    // something that answers.
    explicit FakePortal(QDBusConnection connection) : connection_(std::move(connection))
    {
        qDBusRegisterMetaType<FakeShortcut>();
        qDBusRegisterMetaType<QList<FakeShortcut>>();
        // SubPath also brings in calls to paths below the portal's own, which is where a session
        // receives its Close.
        connection_.registerVirtualObject(PortalPath, this, QDBusConnection::SubPath);
        connection_.interface()->registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakePortal() override { connection_.unregisterObject(PortalPath, QDBusConnection::UnregisterTree); }

    QString introspect(const QString&) const override { return {}; }

    // Tells calls apart by member name alone. Returning false leaves the call unhandled, and
    // QtDBus answers it with an error.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        QString sender = message.service();
        // Portal paths contain the caller's unique bus name without its colon and with dots
        // replaced: ":1.7" becomes "1_7".
        sender.remove(0, 1).replace(u'.', u'_');
        if (member == QLatin1String("Close")) {
            closedSessions << message.path();
            connection_.send(message.createReply());
            return true;
        }
        if (member == QLatin1String("CreateSession")) {
            const QVariantMap options = map(args.value(0));
            const QString path = requestPath(sender, options.value(QStringLiteral("handle_token")).toString());
            // The session path is built from the caller's own token, so a caller can tell its
            // session from others, and a new token gives a new session.
            lastSession = PortalPath + QStringLiteral("/session/") + sender + u'/'
                + options.value(QStringLiteral("session_handle_token")).toString();
            // The method reply only names the request; the outcome follows as a Response signal on
            // that path. The reply is sent first, as with a real portal.
            connection_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
            respond(path, sessionAnswer, {{QStringLiteral("session_handle"), lastSession}});
            return true;
        }
        if (member == QLatin1String("BindShortcuts")) {
            if (args.size() != 4)
                return false;
            // The list arrives still packed and is unpacked here into the registered type.
            args.value(1).value<QDBusArgument>() >> asked;
            const QString path = requestPath(
                sender, map(args.value(3)).value(QStringLiteral("handle_token")).toString());
            connection_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
            // With bindsNothing set this stays empty while the code can still say success, a
            // refusal that shows only in the list.
            QList<FakeShortcut> bound;
            if (!bindsNothing)
                for (const FakeShortcut& shortcut : asked)
                    bound.append({shortcut.id, {{QStringLiteral("description"),
                                                 shortcut.properties.value(QStringLiteral("description"))},
                                                {QStringLiteral("trigger_description"), boundTrigger}}});
            respond(path, bindAnswer, {{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}});
            return true;
        }
        return false;
    }

    // The user presses the bound key.
    void press(const QString& session, const QString& id)
    {
        QDBusMessage activated = QDBusMessage::createSignal(
            PortalPath, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
            QStringLiteral("Activated"));
        // The argument types make up the signal's signature: object path, string, unsigned 64-bit
        // timestamp, dictionary. The timestamp's value plays no part in these tests.
        activated << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1234)
                  << QVariantMap();
        connection_.send(activated);
    }

private:
    // A dictionary from the bus usually arrives as a packed QDBusArgument, but can also be a plain
    // map; both are accepted.
    static QVariantMap map(const QVariant& value)
    {
        return value.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(value.value<QDBusArgument>())
                                                 : value.toMap();
    }
    static QString requestPath(const QString& sender, const QString& token)
    {
        return PortalPath + QStringLiteral("/request/") + sender + u'/' + token;
    }
    void respond(const QString& path, uint code, const QVariantMap& results)
    {
        QDBusMessage response = QDBusMessage::createSignal(
            path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << code << results;
        connection_.send(response);
    }

    QDBusConnection connection_;
};

// The bus comes first because the connections are made from it as the members are initialised in
// order. The portal and the program get a connection each, so their messages really pass through
// the daemon.
struct World {
    PrivateBus bus;
    QDBusConnection portalConnection = bus.connect(QStringLiteral("portal"));
    QDBusConnection ours = bus.connect(QStringLiteral("brivanta"));
};

// Binds the shortcut and waits for the answer; the outcome, or nothing when none came.
std::optional<bool> bind(PortalGlobalShortcut& shortcut)
{
    std::optional<bool> outcome;
    // Set before start(), so an answer cannot be missed.
    shortcut.setBound([&outcome](bool bound) { outcome = bound; });
    shortcut.start();
    runEventLoopUntil([&] { return outcome.has_value(); }, 10000);
    // The callback refers to a local of this function and must not outlive it; the shortcut itself
    // goes on living in the test.
    shortcut.setBound({});
    return outcome;
}

} // namespace

TEST(PortalGlobalShortcut, TriggersInTheShortcutsSyntax)
{
    // The modifier bits as the program stores them. The table shows how they map: Command becomes
    // CTRL, Control becomes LOGO, Option ALT and Shift SHIFT. Command with Control on '.' thus
    // gives "CTRL+LOGO+period", with the key's name after the modifiers.
    constexpr uint64_t Shift = 1 << 17, Control = 1 << 18, Option = 1 << 19, Command = 1 << 20;
    const struct {
        uint32_t keysym;
        uint64_t modifiers;
        const char* trigger;
    } cases[] = {
        {'.', Command | Control, "CTRL+LOGO+period"}, // the stored default
        {'a', Option | Shift, "SHIFT+ALT+a"},
        {'7', Command, "CTRL+7"},
        {0xffc2, Command | Option, "CTRL+ALT+F5"},
        {0xff0d, Control, "LOGO+Return"},
        {0x20ac, Command, ""}, // a key without a name here: the portal picks
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortalGlobalShortcut::trigger(c.keysym, c.modifiers), QLatin1String(c.trigger))
            << c.trigger;
}

TEST(PortalGlobalShortcut, BindsThroughASessionAndActsOnlyOnItsOwnPresses)
{
    World world;
    ASSERT_TRUE(world.ours.isConnected());
    // Has to own the service name before the shortcut starts, as starting without a portal counts
    // as a failure.
    FakePortal portal(world.portalConnection);
    PortalGlobalShortcut shortcut(world.ours, QStringLiteral("BrivantaQuickEntryHotkey"),
                                  QStringLiteral("Quick entry of a new task"),
                                  QStringLiteral("CTRL+LOGO+period"));
    int presses = 0;
    shortcut.setAction([&presses] { ++presses; });

    ASSERT_EQ(bind(shortcut), std::optional<bool>(true)) << qPrintable(shortcut.failure());
    EXPECT_EQ(shortcut.state(), PortalGlobalShortcut::State::Bound);
    ASSERT_EQ(portal.asked.size(), 1);
    EXPECT_EQ(portal.asked[0].id, QLatin1String("BrivantaQuickEntryHotkey"));
    EXPECT_EQ(portal.asked[0].properties.value(QStringLiteral("preferred_trigger")).toString(),
              QLatin1String("CTRL+LOGO+period"));
    EXPECT_FALSE(portal.asked[0].properties.value(QStringLiteral("description")).toString().isEmpty());
    // The user's desktop has the last word on the key, so the text comes from the answer.
    EXPECT_EQ(shortcut.boundTrigger(), QLatin1String("Ctrl+Super+."));

    portal.press(portal.lastSession, QStringLiteral("BrivantaQuickEntryHotkey"));
    ASSERT_TRUE(runEventLoopUntil([&] { return presses == 1; }, 10000));
    // Another program's shortcut, or ours in a session that is not ours: not our press.
    portal.press(portal.lastSession, QStringLiteral("SomethingElse"));
    portal.press(PortalPath + QStringLiteral("/session/other/x"),
                 QStringLiteral("BrivantaQuickEntryHotkey"));
    // A genuine press sent after the two foreign ones. Messages of one connection arrive in order,
    // so once this one has counted, the others have been delivered; had either been accepted, the
    // count would end above 2.
    portal.press(portal.lastSession, QStringLiteral("BrivantaQuickEntryHotkey"));
    ASSERT_TRUE(runEventLoopUntil([&] { return presses >= 2; }, 10000));
    runEventLoopFor(100);
    EXPECT_EQ(presses, 2);

    // Stopping closes the session; a press after it does nothing.
    const QString session = portal.lastSession;
    shortcut.stop();
    // Closing is a message to the portal, so it shows up there only after the event loop has run.
    ASSERT_TRUE(runEventLoopUntil([&] { return portal.closedSessions.contains(session); }, 10000));
    portal.press(session, QStringLiteral("BrivantaQuickEntryHotkey"));
    runEventLoopFor(100);
    EXPECT_EQ(presses, 2);

    // Started again: a new session, bound again.
    ASSERT_EQ(bind(shortcut), std::optional<bool>(true));
    // Each start must use a fresh session token, or a late press for the old session would pass
    // for one of the new.
    EXPECT_NE(portal.lastSession, session);
}

TEST(PortalGlobalShortcut, EachRefusalLeavesNoKeyAndNoOpenSession)
{
    const struct {
        const char* name;
        bool portal;
        uint sessionAnswer;
        uint bindAnswer;
        bool bindsNothing;
        // True where CreateSession succeeded and only the binding failed: then a session is open
        // and has to be closed by the shortcut itself. A declined session leaves nothing to close.
        bool sessionLeftToClose;
    } cases[] = {
        {"no portal on this desktop", false, 0, 0, false, false},
        {"the user declines the session", true, 1, 0, false, false},
        {"the portal refuses the binding", true, 0, 2, false, true},
        {"the portal binds nothing", true, 0, 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        // Left empty in the first case, so nobody owns the portal's name on that bus.
        std::optional<FakePortal> portal;
        if (c.portal) {
            portal.emplace(world.portalConnection);
            portal->sessionAnswer = c.sessionAnswer;
            portal->bindAnswer = c.bindAnswer;
            portal->bindsNothing = c.bindsNothing;
        }
        PortalGlobalShortcut shortcut(world.ours, QStringLiteral("BrivantaQuickEntryHotkey"),
                                      QStringLiteral("Quick entry"), QStringLiteral("CTRL+LOGO+period"));
        int presses = 0;
        shortcut.setAction([&presses] { ++presses; });
        // Compared with false and not merely with "not true": the callback has to come with a
        // refusal, while silence would give an empty value after ten seconds.
        EXPECT_EQ(bind(shortcut), std::optional<bool>(false));
        EXPECT_EQ(shortcut.state(), PortalGlobalShortcut::State::Failed);
        EXPECT_FALSE(shortcut.failure().isEmpty());
        if (portal && c.sessionLeftToClose) {
            const QString session = portal->lastSession;
            EXPECT_TRUE(runEventLoopUntil(
                [&] { return portal->closedSessions.contains(session); }, 10000));
            // Even if the desktop still sent a press for the abandoned session, it must not reach
            // the action.
            portal->press(session, QStringLiteral("BrivantaQuickEntryHotkey"));
            runEventLoopFor(100);
            EXPECT_EQ(presses, 0);
        }
    }
}
