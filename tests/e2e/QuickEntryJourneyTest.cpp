// A person adds tasks from outside Brivanta's window: the quick-entry key pressed anywhere, the
// launcher's "Quick Entry" action (`brivanta --quick-entry`) for desktops where no key can be
// taken, and a key another program already holds.
#include "e2e/ApplicationProbe.h"
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDate>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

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

} // namespace

TEST(QuickEntryJourney, TheKeyAnywhereThenTheLauncherAction)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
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

    // The launcher's action does the same through the running Brivanta.
    ASSERT_TRUE(startAgain(app, {"--quick-entry"}));
    ASSERT_TRUE(waitForReport(app, quickEntryShown)) << qPrintable(report());
    ASSERT_TRUE(waitForReportLines(app, {"field Subject="})) << qPrintable(report());
    ASSERT_TRUE(display.type(QStringLiteral("Water the plants #tom")));
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(waitForRows(app, {"Buy bread", "Water the plants"})) << qPrintable(report());
    ASSERT_TRUE(waitForReportLines(app, {"row-due Water the plants " + tomorrow}))
        << qPrintable(report());
    ASSERT_TRUE(display.key({"Escape"}));
    ASSERT_TRUE(waitForReport(app, [](const QStringList& r) { return !quickEntryShown(r); }))
        << qPrintable(report());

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
    ASSERT_TRUE(startAgain(app, {"brivanta://addTask?subject=Call%20Ann&priority=high"}));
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

    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(display.key({"ctrl+q"}));
    ASSERT_TRUE(app.waitForExit(30000)) << qPrintable(app.lines().join('\n'));
}
