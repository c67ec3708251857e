// A person who uses a screen reader starts Brivanta with two tasks due today: over the desktop's
// accessibility bus (AT-SPI) the sidebar reads as a list of tools with their counts, and the task
// list as a list whose items say each task's name, due day, priority, flag and whether it is done.
#include "SeededTasks.h"

#include "e2e/ApplicationProbe.h"
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

using namespace ApplicationProbe;

namespace {

QString output(const char* name)
{
    return QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath(QLatin1String(name));
}

struct Accessible {
    int depth;
    QString role;
    QString name;
    QStringList states;
};

// The application's accessible tree as a screen reader reads it now; empty when it is not on
// the accessibility bus yet.
QList<Accessible> accessibleTree(const QProcessEnvironment& environment)
{
    QProcess reader;
    reader.setProcessEnvironment(environment);
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(BRIVANTA_ATSPI_TREE), QStringLiteral("Brivanta")});
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0)
        return {};
    QList<Accessible> tree;
    for (const QByteArray& line : reader.readAllStandardOutput().split('\n')) {
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        if (fields.size() == 4)
            tree.append({fields[0].toInt(), fields[1], fields[2],
                         fields[3].split(QLatin1Char(','), Qt::SkipEmptyParts)});
    }
    return tree;
}

// Reads the tree until every one of `wanted` (role and name) is in it, or 60 s pass; answers the
// last tree read.
QList<Accessible> waitForAccessibles(const QProcessEnvironment& environment,
                                     const QList<QPair<QString, QString>>& wanted)
{
    QDeadlineTimer deadline(60000);
    QList<Accessible> tree;
    for (;;) {
        tree = accessibleTree(environment);
        const bool all = std::all_of(wanted.begin(), wanted.end(), [&](const auto& item) {
            return std::any_of(tree.begin(), tree.end(), [&](const Accessible& a) {
                return a.role == item.first && a.name == item.second;
            });
        });
        if (all || deadline.hasExpired())
            return tree;
    }
}

QString dump(const QList<Accessible>& tree)
{
    QStringList lines;
    for (const Accessible& a : tree)
        lines << QString(a.depth, QLatin1Char(' ')) + a.role + QStringLiteral(" | ") + a.name;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TEST(AccessibilityJourney, AScreenReaderReadsTheSidebarAndTheTaskRows)
{
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        const int64_t home = seed.project(QStringLiteral("Home"));
        ASSERT_TRUE(home);
        ASSERT_TRUE(seed.task(QStringLiteral("Buy milk"), 2, home, 0, true));
        ASSERT_TRUE(seed.task(QStringLiteral("Call Ann"), 2, home, 0));
        ASSERT_TRUE(seed.task(QStringLiteral("Sort photos"), 0, home));
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    QProcessEnvironment extra = environment();
    // As with a screen reader running: Qt speaks to the accessibility bus, which the session
    // bus starts on demand.
    extra.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, extra, true);
    ASSERT_TRUE(waitForRows(app, {"Buy milk", "Call Ann"})) << qPrintable(app.lines().join('\n'));

    const QList<Accessible> tree = waitForAccessibles(
        app.environment(),
        {{QStringLiteral("list item"), QStringLiteral("Inbox, 1 task")},
         {QStringLiteral("list item"), QStringLiteral("Today, 2 tasks")},
         {QStringLiteral("list item"),
          QStringLiteral("Buy milk, due today, medium priority, flagged, not done")},
         {QStringLiteral("list item"), QStringLiteral("Call Ann, due today, medium priority, not done")}});
    EXPECT_TRUE(display.screenshot(output("accessibility-tree.png"))) << qPrintable(display.error());
    const auto has = [&](const char* role, const char* name) {
        return std::any_of(tree.begin(), tree.end(), [&](const Accessible& a) {
            return a.role == QLatin1String(role) && a.name == QLatin1String(name);
        });
    };
    EXPECT_TRUE(has("list", "Tools")) << qPrintable(dump(tree));
    EXPECT_TRUE(has("list item", "Inbox, 1 task")) << qPrintable(dump(tree));
    EXPECT_TRUE(has("list item", "Today, 2 tasks")) << qPrintable(dump(tree));
    EXPECT_TRUE(has("list", "Tasks")) << qPrintable(dump(tree));
    EXPECT_TRUE(has("list item", "Buy milk, due today, medium priority, flagged, not done"))
        << qPrintable(dump(tree));
    EXPECT_TRUE(has("list item", "Call Ann, due today, medium priority, not done"))
        << qPrintable(dump(tree));
    // The selected tool reads as selected.
    const auto today = std::find_if(tree.begin(), tree.end(), [](const Accessible& a) {
        return a.name == QLatin1String("Today, 2 tasks");
    });
    ASSERT_NE(today, tree.end());
    EXPECT_TRUE(today->states.contains(QLatin1String("selected"))) << qPrintable(today->states.join(','));
}
