// A person adds tasks from outside Brivanta's window: the quick-entry key pressed anywhere, the
// launcher's "Quick Entry" action (`brivanta --quick-entry`) for desktops where no key can be
// taken, and a key another program already holds.
#include "e2e/ApplicationProbe.h"
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDate>
#include <QDir>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ApplicationProbe;

namespace {

QString output(const char* name)
{
    return QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath(QLatin1String(name));
}

bool quickEntryShown(const QStringList& report)
{
    return std::any_of(report.begin(), report.end(), [](const QString& line) {
        return line.startsWith(QLatin1String("window quickEntryPanel "));
    });
}

// Starts Brivanta again with `arguments`, as a launcher would; true when it handed them over to
// the running one and ended at once.
bool startAgain(HostProgram& app, const QStringList& arguments)
{
    QProcess again;
    again.setProcessEnvironment(app.environment());
    again.start(QStringLiteral(BRIVANTA_APP), arguments);
    return again.waitForFinished(20000) && again.exitStatus() == QProcess::NormalExit
        && again.exitCode() == 0;
}

// Opens `link` as a browser or mail program hands it on: through xdg-open, which finds the
// program from the desktop's link handler (the launcher entry Brivanta wrote for itself).
bool openLink(HostProgram& app, const QString& link)
{
    QProcess open;
    QProcessEnvironment environment = app.environment();
    // No desktop named: xdg-open's own lookup, as on a plain X session.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "BROWSER"})
        environment.remove(QLatin1String(name));
    open.setProcessEnvironment(environment);
    open.setProcessChannelMode(QProcess::ForwardedChannels);
    open.start(QStringLiteral("xdg-open"), {link});
    return open.waitForFinished(30000) && open.exitStatus() == QProcess::NormalExit
        && open.exitCode() == 0;
}

} // namespace

TEST(QuickEntryJourney, TheKeyAnywhereThenTheLauncherAction)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    // The key is taken once the window has shown its first picture.
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today", "hot-key on"}))
        << qPrintable(report());
    EXPECT_FALSE(app.lines().join('\n').contains(QLatin1String("quick-entry key")))
        << "the key is free on a new display";

    // The default key, Ctrl+Super+period, wherever the pointer is: the panel comes up with the
    // keyboard in its subject.
    ASSERT_TRUE(display.key({"ctrl+super+period"}));
    ASSERT_TRUE(waitForReport(app, quickEntryShown)) << qPrintable(report());
    ASSERT_TRUE(waitForReportLines(app, {"field Subject="})) << qPrintable(report());
    ASSERT_TRUE(display.type(QStringLiteral("Buy bread #tom")));
    ASSERT_TRUE(waitForReportLines(app, {"field Subject=Buy bread #tom"})) << qPrintable(report());
    EXPECT_TRUE(display.screenshot(output("quick-entry-panel.png"))) << qPrintable(display.error());
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(waitForRows(app, {"Buy bread"})) << qPrintable(report());
    ASSERT_TRUE(waitForReportLines(app, {"row-due Buy bread " + tomorrow})) << qPrintable(report());
    // The panel stays for the next task; Escape puts it away.
    ASSERT_TRUE(waitForReportLines(app, {"field Subject="})) << qPrintable(report());
    ASSERT_TRUE(display.key({"Escape"}));
    ASSERT_TRUE(waitForReport(app, [](const QStringList& r) { return !quickEntryShown(r); }))
        << qPrintable(report());

    // The launcher's action does the same through the running Brivanta; a task due today shows
    // in the count on the launcher's icon (what a dock hears on the session bus).
    QProcess monitor;
    monitor.setProcessEnvironment(app.environment());
    monitor.start(QStringLiteral("dbus-monitor"),
                  {QStringLiteral("--session"),
                   QStringLiteral("type='signal',interface='com.canonical.Unity.LauncherEntry'")});
    ASSERT_TRUE(monitor.waitForReadyRead(20000)) << "dbus-monitor did not start";
    QByteArray heard = monitor.readAllStandardOutput();
    ASSERT_TRUE(startAgain(app, {"--quick-entry"}));
    ASSERT_TRUE(waitForReport(app, quickEntryShown)) << qPrintable(report());
    ASSERT_TRUE(waitForReportLines(app, {"field Subject="})) << qPrintable(report());
    ASSERT_TRUE(display.type(QStringLiteral("Water the plants #today")));
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(waitForRows(app, {"Water the plants", "Buy bread"})) << qPrintable(report());
    ASSERT_TRUE(waitForReportLines(
        app, {"row-due Water the plants " + QDate::currentDate().toString(Qt::ISODate)}))
        << qPrintable(report());
    while (!heard.contains("int64 1") && monitor.waitForReadyRead(20000))
        heard += monitor.readAllStandardOutput();
    EXPECT_TRUE(heard.contains("member=Update") && heard.contains("int64 1"))
        << heard.toStdString();
    monitor.kill();
    monitor.waitForFinished(5000);
    ASSERT_TRUE(display.key({"Escape"}));
    ASSERT_TRUE(waitForReport(app, [](const QStringList& r) { return !quickEntryShown(r); }))
        << qPrintable(report());

    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(display.key({"ctrl+q"}));
    ASSERT_TRUE(app.waitForExit(30000)) << qPrintable(app.lines().join('\n'));
}

TEST(QuickEntryJourney, TheKeyWorksWithNumLockOn)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today", "hot-key on"}))
        << qPrintable(report());
    // Num Lock adds its modifier to every key pressed after it: the key is taken with it too.
    ASSERT_TRUE(display.key({"Num_Lock"}));
    ASSERT_TRUE(display.key({"ctrl+super+period"}));
    ASSERT_TRUE(waitForReport(app, quickEntryShown)) << qPrintable(report());
    ASSERT_TRUE(display.key({"Escape"}));
    ASSERT_TRUE(waitForReport(app, [](const QStringList& r) { return !quickEntryShown(r); }))
        << qPrintable(report());
    ASSERT_TRUE(display.key({"Num_Lock"}));

    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(display.key({"ctrl+q"}));
    ASSERT_TRUE(app.waitForExit(30000)) << qPrintable(app.lines().join('\n'));
}

TEST(QuickEntryJourney, ALinkAddsAnInboxTaskAndHandedTextOpensQuickEntry)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());

    // A link from a web page or mail: one Inbox task, shown in the Inbox, in the one Brivanta.
    ASSERT_TRUE(openLink(app, QStringLiteral("brivanta://addTask?subject=Call%20Ann&priority=high")));
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Inbox"})) << qPrintable(report());
    ASSERT_TRUE(waitForRows(app, {"Call Ann"})) << qPrintable(report());
    EXPECT_TRUE(app.isRunning());
    // A link that asks for something else changes nothing.
    ASSERT_TRUE(startAgain(app, {"brivanta://removeAll?subject=x"}));
    ASSERT_TRUE(app.waitUntil([](const QStringList& lines) {
        return lines.contains(QStringLiteral("WARNING: A brivanta: link was refused: it asks for "
                                             "something other than adding a task."));
    })) << qPrintable(app.lines().join('\n'));

    // Text handed over opens quick entry with it as the notes.
    ASSERT_TRUE(startAgain(app, {"--add-text", "Pick up parcel"}));
    ASSERT_TRUE(waitForReport(app, quickEntryShown)) << qPrintable(report());
    EXPECT_TRUE(display.screenshot(output("quick-entry-handed-text.png")))
        << qPrintable(display.error());
    ASSERT_TRUE(display.type(QStringLiteral("Parcel")));
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(waitForRows(app, {"Call Ann", "Parcel"})) << qPrintable(report());
    ASSERT_TRUE(display.key({"Escape"}));
    ASSERT_TRUE(waitForReport(app, [](const QStringList& r) { return !quickEntryShown(r); }))
        << qPrintable(report());

    // Text dragged from another application's window and dropped on ours: quick entry again.
    HostProgram editor(display, QStringLiteral(BRIVANTA_TABLE_DRAG_HOST),
                       {"--text-source", "Renew passport"});
    ASSERT_TRUE(editor.waitForLine("ready")) << qPrintable(editor.lines().join('\n'));
    const QStringList frame
        = reportedAfter(app.lines(), QStringLiteral("window main ")).split(u' ');
    ASSERT_EQ(frame.size(), 4) << qPrintable(report());
    // The status bar along the window's foot: the window itself, not a list that takes rows.
    const QPoint target(frame[0].toInt() + frame[2].toInt() / 2,
                        frame[1].toInt() + frame[3].toInt() - 8);
    ASSERT_TRUE(dragAndDrop(display, app, editor.pointOf("text"), target)) << qPrintable(report());
    ASSERT_TRUE(waitForReport(app, quickEntryShown)) << qPrintable(report());
    // The other application keeps its text: Brivanta took a copy.
    EXPECT_TRUE(editor.waitForLine("heard text dragged copy"))
        << qPrintable(editor.lines().join('\n'));
    EXPECT_TRUE(display.screenshot(output("quick-entry-dropped-text.png")))
        << qPrintable(display.error());
    ASSERT_TRUE(display.type(QStringLiteral("Passport")));
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(waitForRows(app, {"Call Ann", "Parcel", "Passport"})) << qPrintable(report());
    ASSERT_TRUE(display.key({"Escape"}));

    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(display.key({"ctrl+q"}));
    ASSERT_TRUE(app.waitForExit(30000)) << qPrintable(app.lines().join('\n'));
}

TEST(QuickEntryJourney, AStartForQuickEntryShowsThePanelWhereItWasLeft)
{
    // Places are stored with the origin at the screen's bottom left. Nothing stored (zero), or a
    // place on no screen, shows the panel centred on the screen.
    struct Case {
        const char* name;
        double storedX;
        double storedY;
        bool centred;
    };
    const Case cases[] = {
        {"a stored place", 100, 200, false},
        {"nothing stored", 0, 0, true},
        {"a place on no screen", 5000, 5000, true},
    };
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    const QRect screen(QPoint(0, 0), display.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString config = home.filePath(QStringLiteral(".config"));
        {
            QSettings preferences(config + QStringLiteral("/Brivanta/Brivanta.conf"),
                                  QSettings::IniFormat);
            preferences.setValue(QStringLiteral("userInterfaceQuickEntryX"), c.storedX);
            preferences.setValue(QStringLiteral("userInterfaceQuickEntryY"), c.storedY);
        }
        QProcessEnvironment extra = environment();
        extra.insert(QStringLiteral("HOME"), home.path());
        extra.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        extra.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        HostProgram app(display, QStringLiteral(BRIVANTA_APP), {"--quick-entry"}, extra, true);
        ASSERT_TRUE(waitForReport(app, quickEntryShown))
            << qPrintable(lastReport(app.lines()).join('\n'));
        const QStringList shown
            = reportedAfter(app.lines(), QStringLiteral("window quickEntryPanel ")).split(u' ');
        ASSERT_EQ(shown.size(), 4);
        const QRect frame(shown[0].toInt(), shown[1].toInt(), shown[2].toInt(), shown[3].toInt());
        if (c.centred) {
            EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1) << frame.x();
            EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 1) << frame.y();
        } else {
            EXPECT_EQ(frame.left(), int(c.storedX));
            EXPECT_EQ(screen.bottom() - frame.bottom(), int(c.storedY));
        }
    }
}

TEST(QuickEntryJourney, AStartForQuickEntryTakesTheKeyboardToThePanel)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {"--quick-entry"}, environment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    ASSERT_TRUE(waitForReport(app, quickEntryShown)) << qPrintable(report());
    // The main window, shown first, does not take the keys from the panel once it is painted.
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today", "field Subject="}))
        << qPrintable(report());
    ASSERT_TRUE(display.type(QStringLiteral("Call Ann")));
    EXPECT_TRUE(waitForReportLines(app, {"field Subject=Call Ann"})) << qPrintable(report());
}

TEST(QuickEntryJourney, AKeyAnotherProgramHoldsIsReportedAndTheLauncherActionStillServes)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    // The first Brivanta on the display takes the key.
    HostProgram holder(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    ASSERT_TRUE(waitForReportLines(holder, {"tool FOCUS/Today", "hot-key on"}))
        << qPrintable(lastReport(holder.lines()).join('\n'));
    // Another person's Brivanta (a home and session of its own) on the same display finds it
    // taken: it says so, once its window shows, and keeps running.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment extra = environment();
    extra.insert(QStringLiteral("HOME"), home.path());
    extra.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    extra.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    extra.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, extra, true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today", "hot-key off"}))
        << qPrintable(report());
    const QString taken = QStringLiteral(
        "WARNING: The quick-entry key Ctrl+Super+. is taken by another application; choose "
        "another key in the preferences, or bind \"brivanta --quick-entry\" to a shortcut in the "
        "desktop's keyboard settings.");
    ASSERT_TRUE(app.waitUntil([&](const QStringList& lines) { return lines.contains(taken); }))
        << qPrintable(app.lines().join('\n'));
    EXPECT_EQ(app.lines().count(taken), 1);
    EXPECT_FALSE(holder.lines().join('\n').contains(QLatin1String("quick-entry key")));

    // The key still reaches the one that holds it, and the other's launcher action serves it.
    ASSERT_TRUE(display.key({"ctrl+super+period"}));
    ASSERT_TRUE(waitForReport(holder, quickEntryShown))
        << qPrintable(lastReport(holder.lines()).join('\n'));
    EXPECT_FALSE(quickEntryShown(lastReport(app.lines()))) << qPrintable(report());
    ASSERT_TRUE(startAgain(app, {"--quick-entry"}));
    EXPECT_TRUE(waitForReport(app, quickEntryShown)) << qPrintable(report());
    EXPECT_TRUE(app.isRunning() && holder.isRunning());
}
