// A person who uses a screen reader starts Brivanta with two tasks due today: over the desktop's
// accessibility bus (AT-SPI) the sidebar reads as a list of tools with their counts, and the task
// list as a list whose items say each task's name, due day, priority, flag and whether it is done.
#include "SeededTasks.h"

#include "e2e/ApplicationProbe.h"
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QDate>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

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

// The application's accessible tree as a screen reader reads it now (only the list named `list`
// when one is given); empty when it is not on the accessibility bus yet.
QList<Accessible> accessibleTree(const QProcessEnvironment& environment,
                                 const QString& list = QString())
{
    QProcess reader;
    reader.setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral(BRIVANTA_ATSPI_TREE), QStringLiteral("Brivanta")};
    if (!list.isEmpty())
        arguments << list;
    reader.start(QStringLiteral("/usr/bin/python3"), arguments);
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

// Reads the tree (or one list of it) until `done` holds for it, or 60 s pass; answers the last
// tree read.
template <class Done>
QList<Accessible> waitForTree(const QProcessEnvironment& environment, const QString& list,
                              Done done)
{
    QDeadlineTimer deadline(60000);
    for (;;) {
        QList<Accessible> tree = accessibleTree(environment, list);
        if (done(tree) || deadline.hasExpired())
            return tree;
    }
}

// The first object of the role whose states include every one of `states`; null when none.
const Accessible* find(const QList<Accessible>& tree, const char* role, const QStringList& states)
{
    for (const Accessible& a : tree)
        if (a.role == QLatin1String(role)
            && std::all_of(states.begin(), states.end(),
                           [&](const QString& s) { return a.states.contains(s); }))
            return &a;
    return nullptr;
}

// The check box of the task row whose name starts with `title`; null when none.
const Accessible* checkBoxOfRow(const QList<Accessible>& tree, const QString& title)
{
    for (qsizetype i = 0; i + 1 < tree.size(); ++i)
        if (tree[i].role == QLatin1String("list item") && tree[i].name.startsWith(title)
            && tree[i + 1].depth == tree[i].depth + 1
            && tree[i + 1].role == QLatin1String("check box"))
            return &tree[i + 1];
    return nullptr;
}

QString dump(const QList<Accessible>& tree)
{
    QStringList lines;
    for (const Accessible& a : tree)
        lines << QString(a.depth, QLatin1Char(' ')) + a.role + QStringLiteral(" | ") + a.name
                + QStringLiteral(" | ") + a.states.join(QLatin1Char(','));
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

    // The Organize board: each column a list named by its title and count, holding task rows.
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    const QPoint organize = waitForPoint(app, QStringLiteral("source Organize"));
    ASSERT_NE(organize, QPoint(-1, -1)) << qPrintable(app.lines().join('\n'));
    ASSERT_TRUE(display.clickAt(organize));
    const QList<Accessible> board = waitForAccessibles(
        app.environment(),
        {{QStringLiteral("list"), QStringLiteral("Today, 2 tasks")},
         {QStringLiteral("list"), QStringLiteral("Inbox, 1 task")},
         {QStringLiteral("list item"),
          QStringLiteral("Call Ann, due today, medium priority, not done")}});
    EXPECT_TRUE(display.screenshot(output("accessibility-board.png"))) << qPrintable(display.error());
    const auto column = std::find_if(board.begin(), board.end(), [](const Accessible& a) {
        return a.role == QLatin1String("list") && a.name == QLatin1String("Today, 2 tasks");
    });
    ASSERT_NE(column, board.end()) << qPrintable(dump(board));
    // Its rows are inside it.
    ASSERT_NE(column + 1, board.end());
    EXPECT_EQ((column + 1)->depth, column->depth + 1) << qPrintable(dump(board));
    EXPECT_EQ((column + 1)->role, QLatin1String("list item")) << qPrintable(dump(board));

    // The Calendar: days are the cells of a table, named by the full date and their tasks.
    const QPoint calendarTool = waitForPoint(app, QStringLiteral("source Calendar"));
    ASSERT_NE(calendarTool, QPoint(-1, -1)) << qPrintable(app.lines().join('\n'));
    ASSERT_TRUE(display.clickAt(calendarTool));
    // Only today's cell holds the two tasks; its name carries the year of the full date.
    const QString todayName = QString::number(QDate::currentDate().year());
    const QList<Accessible> grid = waitForTree(app.environment(), QString(), [&](const auto& t) {
        return std::any_of(t.begin(), t.end(), [&](const Accessible& a) {
            return a.role == QLatin1String("table cell") && a.name.contains(todayName)
                && a.name.endsWith(QLatin1String(", 2 tasks"));
        });
    });
    EXPECT_TRUE(display.screenshot(output("accessibility-calendar.png")))
        << qPrintable(display.error());
    EXPECT_TRUE(std::any_of(grid.begin(), grid.end(), [&](const Accessible& a) {
        return a.role == QLatin1String("table cell") && a.name.contains(todayName)
            && a.name.endsWith(QLatin1String(", 2 tasks"));
    })) << qPrintable(dump(grid));
    EXPECT_TRUE(std::any_of(grid.begin(), grid.end(), [](const Accessible& a) {
        return a.role == QLatin1String("list item")
            && a.name == QLatin1String("Buy milk, due today, medium priority, flagged, not done");
    })) << qPrintable(dump(grid));
}

// The same person works with the keyboard alone: the keyboard starts in the task list, Down
// takes the first task, Space completes it (its check box reads checked), Tab goes round to the
// sidebar and Shift+Tab back, F10 and Alt+E open menus.
TEST(AccessibilityJourney, TheKeyboardStartsInTheTaskListAndSpaceCompletesATask)
{
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        const int64_t home = seed.project(QStringLiteral("Home"));
        ASSERT_TRUE(home);
        // In progress: Space, which steps a task's status on, completes it.
        ASSERT_TRUE(seed.task(QStringLiteral("Water plants"), 3, home, 0));
        ASSERT_TRUE(seed.task(QStringLiteral("Pay rent"), 3, home, 0));
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    QProcessEnvironment extra = environment();
    extra.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, extra, true);
    ASSERT_TRUE(waitForRows(app, {"Water plants", "Pay rent"})) << qPrintable(app.lines().join('\n'));
    const QProcessEnvironment bus = app.environment();
    const QString tasks = QStringLiteral("Tasks");

    // The keyboard is in the task list, not in a hidden field.
    QList<Accessible> tree = waitForTree(bus, tasks, [](const QList<Accessible>& t) {
        return find(t, "list", {QStringLiteral("focused")}) != nullptr;
    });
    ASSERT_NE(find(tree, "list", {QStringLiteral("focused")}), nullptr) << qPrintable(dump(tree));

    // Down: the first task is selected and has the keyboard; its check box is not checked.
    ASSERT_TRUE(display.key({"Down"}));
    tree = waitForTree(bus, tasks, [](const QList<Accessible>& t) {
        return find(t, "list item", {QStringLiteral("focused"), QStringLiteral("selected")});
    });
    const Accessible* row
        = find(tree, "list item", {QStringLiteral("focused"), QStringLiteral("selected")});
    ASSERT_NE(row, nullptr) << qPrintable(dump(tree));
    const QString title = row->name.section(QLatin1Char(','), 0, 0);
    const Accessible* check = checkBoxOfRow(tree, title);
    ASSERT_NE(check, nullptr) << qPrintable(dump(tree));
    EXPECT_EQ(check->name, QStringLiteral("Done"));
    EXPECT_FALSE(check->states.contains(QLatin1String("checked"))) << qPrintable(dump(tree));
    EXPECT_TRUE(display.screenshot(output("accessibility-focused-row.png")))
        << qPrintable(display.error());

    // Space completes it: the check box reads checked (before the finished task leaves Today).
    ASSERT_TRUE(display.key({"space"}));
    tree = waitForTree(bus, tasks, [&](const QList<Accessible>& t) {
        const Accessible* box = checkBoxOfRow(t, title);
        return box && box->states.contains(QLatin1String("checked"));
    });
    check = checkBoxOfRow(tree, title);
    ASSERT_NE(check, nullptr) << qPrintable(dump(tree));
    EXPECT_TRUE(check->states.contains(QLatin1String("checked"))) << qPrintable(dump(tree));

    // Tab goes on to the sidebar (round from the task list), Shift+Tab back to the task list.
    ASSERT_TRUE(display.key({"Tab"}));
    tree = waitForTree(bus, QStringLiteral("Tools"), [](const QList<Accessible>& t) {
        return find(t, "list item", {QStringLiteral("focused")}) != nullptr;
    });
    const Accessible* tool = find(tree, "list item", {QStringLiteral("focused")});
    ASSERT_NE(tool, nullptr) << qPrintable(dump(tree));
    EXPECT_TRUE(tool->name.startsWith(QLatin1String("Today"))) << qPrintable(dump(tree));
    EXPECT_TRUE(display.screenshot(output("accessibility-focus-sidebar.png")))
        << qPrintable(display.error());
    ASSERT_TRUE(display.key({"shift+Tab"}));
    tree = waitForTree(bus, tasks, [](const QList<Accessible>& t) {
        return find(t, "list", {QStringLiteral("focused")})
            || find(t, "list item", {QStringLiteral("focused")});
    });
    EXPECT_TRUE(find(tree, "list", {QStringLiteral("focused")})
                || find(tree, "list item", {QStringLiteral("focused")}))
        << qPrintable(dump(tree));

    // With the info panel open beside the window, Tab leaves the task list for the panel's
    // first field and Shift+Tab comes back to the list.
    ASSERT_TRUE(display.key({"ctrl+i"}));
    ASSERT_TRUE(waitForReport(app, [](const QStringList& lines) {
        return std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith(QLatin1String("window infoPanel "));
        });
    })) << qPrintable(app.lines().join('\n'));
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(display.key({"Tab"}));
    tree = waitForTree(bus, QString(), [](const QList<Accessible>& t) {
        return find(t, "text", {QStringLiteral("focused")}) != nullptr;
    });
    EXPECT_NE(find(tree, "text", {QStringLiteral("focused")}), nullptr) << qPrintable(dump(tree));
    // The keyboard left the main window: neither the sidebar nor the list holds it.
    for (const Accessible& a : tree)
        EXPECT_FALSE((a.role == QLatin1String("list") || a.role == QLatin1String("list item"))
                     && a.states.contains(QLatin1String("focused")))
            << qPrintable(a.name) << "\n" << qPrintable(dump(tree));
    EXPECT_TRUE(display.screenshot(output("accessibility-focus-detail.png")))
        << qPrintable(display.error());
    ASSERT_TRUE(display.key({"shift+Tab"}));
    tree = waitForTree(bus, tasks, [](const QList<Accessible>& t) {
        return find(t, "list", {QStringLiteral("focused")})
            || find(t, "list item", {QStringLiteral("focused")});
    });
    EXPECT_TRUE(find(tree, "list", {QStringLiteral("focused")})
                || find(tree, "list item", {QStringLiteral("focused")}))
        << qPrintable(dump(tree));
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));

    // F10 opens the menu bar's first menu; Escape closes it; Alt+E opens Edit.
    ASSERT_TRUE(display.key({"F10"}));
    EXPECT_TRUE(app.waitForOccurrence(QStringLiteral("probe menu shown"), 1, 30000))
        << qPrintable(app.lines().join('\n'));
    EXPECT_TRUE(display.screenshot(output("accessibility-f10-menu.png")))
        << qPrintable(display.error());
    ASSERT_TRUE(display.key({"Escape"}));
    ASSERT_TRUE(display.key({"Escape"}));
    ASSERT_TRUE(display.key({"alt+e"}));
    EXPECT_TRUE(app.waitForOccurrence(QStringLiteral("probe menu shown"), 2, 30000))
        << qPrintable(app.lines().join('\n'));
}

namespace {

// The colour covering most of the box around `centre` (the background under a row's text).
QColor backgroundAround(const QImage& image, const QPoint& centre)
{
    QHash<QRgb, int> counts;
    for (int y = centre.y() - 6; y <= centre.y() + 6; ++y)
        for (int x = centre.x() - 80; x <= centre.x() + 80; ++x)
            if (image.rect().contains(x, y))
                ++counts[image.pixel(x, y)];
    QRgb most = 0;
    int best = -1;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > best) {
            best = it.value();
            most = it.key();
        }
    return QColor::fromRgb(most);
}

} // namespace

// A person whose desktop uses a dark colour scheme (here KDE's, read from the desktop's settings)
// sees the sidebar and the task list dark too, not only the menus; with the default light scheme
// they stay light. Screenshots of both palettes are kept.
TEST(AccessibilityJourney, TheSidebarAndTaskListFollowADarkDesktopPalette)
{
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        const int64_t home = seed.project(QStringLiteral("Home"));
        ASSERT_TRUE(home);
        ASSERT_TRUE(seed.task(QStringLiteral("Buy milk"), 2, home, 0, true));
    }
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    ASSERT_TRUE(QDir().mkpath(config));
    {
        QFile scheme(QDir(config).filePath(QStringLiteral("kdeglobals")));
        ASSERT_TRUE(scheme.open(QIODevice::WriteOnly));
        scheme.write("[Colors:Window]\nBackgroundNormal=32,33,36\nForegroundNormal=230,230,230\n"
                     "[Colors:View]\nBackgroundNormal=24,25,28\nForegroundNormal=230,230,230\n"
                     "[Colors:Button]\nBackgroundNormal=45,47,50\nForegroundNormal=230,230,230\n"
                     "[Colors:Selection]\nBackgroundNormal=30,90,170\nForegroundNormal=255,255,255\n");
    }
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        VirtualDisplay display;
        ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
        QProcessEnvironment extra = environment();
        extra.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), dark ? QStringLiteral("KDE") : QString());
        if (dark)
            extra.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
        HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, extra, true);
        ASSERT_TRUE(waitForRows(app, {"Buy milk"})) << qPrintable(app.lines().join('\n'));
        const QPoint row = waitForPoint(app, QStringLiteral("row Buy milk"));
        const QPoint tool = waitForPoint(app, QStringLiteral("source Inbox"));
        ASSERT_NE(row, QPoint(-1, -1));
        ASSERT_NE(tool, QPoint(-1, -1));
        ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
        // Until the window is on the screen (the display is black before).
        const QString shot = output(dark ? "palette-dark.png" : "palette-light.png");
        QImage image;
        for (QDeadlineTimer deadline(30000); !deadline.hasExpired();) {
            ASSERT_TRUE(display.screenshot(shot)) << qPrintable(display.error());
            image = QImage(shot);
            if (!image.isNull() && backgroundAround(image, row) != QColor(Qt::black))
                break;
        }
        ASSERT_FALSE(image.isNull());
        for (const QPoint& point : {row, tool}) {
            const double lightness = backgroundAround(image, point).lightnessF();
            if (dark)
                EXPECT_LT(lightness, 0.3) << point.x() << "," << point.y();
            else
                EXPECT_GT(lightness, 0.75) << point.x() << "," << point.y();
        }
    }
}
