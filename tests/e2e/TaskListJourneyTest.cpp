// A new user's first hour with the task list of Brivanta itself: Escape throws a rename or a new
// row away, and what was typed is not in the database after quitting, while a title still being
// typed at quit is kept; at the window's narrowest,
// a middle and a wide width, in English and in German, a row with an assignee, a category, a due
// date and a long title shows the title readable and the date whole (read from the laid-out
// frames the probe reports, and kept as screenshots).
#include "SeededTasks.h"

#include "e2e/ApplicationProbe.h"
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace ApplicationProbe;

namespace {

QString output(const QString& name)
{
    return QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath(name);
}

// The screen point of the navigation row `name` ("probe navigation NAME X Y").
QPoint waitForNavigationRow(HostProgram& app, const QString& name)
{
    QPoint point(-1, -1);
    const QString prefix = QStringLiteral("navigation ") + name + QLatin1Char(' ');
    waitForReport(app, [&](const QStringList& report) {
        for (const QString& line : report)
            if (line.startsWith(prefix)) {
                const QStringList xy = line.mid(prefix.size()).split(QLatin1Char(' '));
                point = QPoint(xy.value(0).toInt(), xy.value(1).toInt());
                return true;
            }
        return false;
    });
    return point;
}

// The environment of a run: the probe and a language.
QProcessEnvironment runEnvironment(const char* locale = "en_US.UTF-8")
{
    QProcessEnvironment extra = environment();
    extra.insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
    extra.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
    return extra;
}

} // namespace

TEST(TaskListJourney, EscapeKeepsTheOldNameAndAddsNoTask)
{
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        ASSERT_TRUE(seed.task(QStringLiteral("Buy milk"), 0, 0));
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(display.key({"ctrl+1"}));
    ASSERT_TRUE(waitForRows(app, {"Buy milk"})) << qPrintable(report());

    // Rename: select the row, Return edits its title, the person types and thinks better of it.
    const QPoint row = waitForPoint(app, QStringLiteral("row Buy milk"));
    ASSERT_TRUE(display.clickAt(row));
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(display.type(QStringLiteral("X")));
    ASSERT_TRUE(display.key({"Escape"}));
    EXPECT_TRUE(waitForRows(app, {"Buy milk"}, {"X"})) << qPrintable(report());

    // A new row: Ctrl+N, a title, Escape.
    ASSERT_TRUE(display.key({"ctrl+n"}));
    ASSERT_TRUE(display.type(QStringLiteral("Throwaway")));
    ASSERT_TRUE(display.key({"Escape"}));
    EXPECT_TRUE(waitForRows(app, {"Buy milk"}, {"Throwaway"})) << qPrintable(report());
    EXPECT_TRUE(display.screenshot(output(QStringLiteral("task-list-escape.png"))))
        << qPrintable(display.error());

    // Still usable afterwards: a new row typed and entered is kept.
    ASSERT_TRUE(display.key({"ctrl+n"}));
    ASSERT_TRUE(display.type(QStringLiteral("Call Anna")));
    ASSERT_TRUE(display.key({"Return"}));
    ASSERT_TRUE(waitForRows(app, {"Buy milk", "Call Anna"}, {"Throwaway", "X"}))
        << qPrintable(report());

    // A title still being typed when the person quits is kept, as leaving the row would keep it.
    ASSERT_TRUE(display.key({"ctrl+n"}));
    ASSERT_TRUE(display.type(QStringLiteral("Pay rent")));
    ASSERT_TRUE(quitsWithCtrlQ(display, app));
    SeededTasks stored;
    ASSERT_TRUE(stored.isOpen());
    EXPECT_EQ(stored.statusOf(QStringLiteral("Buy milk")), 0);
    EXPECT_EQ(stored.statusOf(QStringLiteral("Call Anna")), 0);
    EXPECT_EQ(stored.statusOf(QStringLiteral("X")), std::nullopt);
    EXPECT_EQ(stored.statusOf(QStringLiteral("Throwaway")), std::nullopt);
    EXPECT_EQ(stored.statusOf(QStringLiteral("Pay rent")), 0);
    EXPECT_EQ(stored.countTasks(), 3) << "no empty task from a row left blank";
}

namespace {

// The numbers of a "frames" report line of the row `name`: title x and width, due x, width and
// text width, assignee width, cell width; empty when the report has none.
QList<double> framesOf(const QStringList& report, const QString& name)
{
    const QString prefix = QStringLiteral("frames ") + name + QLatin1Char('|');
    for (const QString& line : report) {
        if (!line.startsWith(prefix))
            continue;
        QList<double> numbers;
        for (const QString& part : line.mid(prefix.size()).split(QLatin1Char('|')))
            for (const QString& word : part.split(QLatin1Char(' ')).mid(1))
                numbers << word.toDouble();
        return numbers;
    }
    return {};
}

} // namespace

TEST(TaskListJourney, AFullRowShowsItsTitleAndWholeDateAtEveryWidthInTheLocaleOfTime)
{
    const QString title = QStringLiteral("Reminder test for the quarterly tax return");
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        const int64_t office = seed.project(QStringLiteral("Office"));
        ASSERT_TRUE(office);
        // Due on a day of a long month name, weeks ago: overdue, written out in full.
        const int64_t id = seed.task(title, 2, office, -40);
        ASSERT_TRUE(id);
        auto task = BVObjectManager::taskWithId(id);
        ASSERT_NE(task, nullptr);
        task->setAssignedToName(QStringLiteral("Annabelle"));
        task->setCategoryRef(BVObjectManager::categoryWaitingForId());
        ASSERT_TRUE(BVObjectManager::saveTask(*task));
    }
    // LANG, and LC_TIME when it differs: dates follow LC_TIME.
    const QList<QPair<const char*, const char*>> locales {{"en_US.UTF-8", ""},
                                                          {"de_DE.UTF-8", ""},
                                                          {"C.UTF-8", "de_DE.UTF-8"},
                                                          {"en_US.UTF-8", "fr_FR.UTF-8"}};
    for (const auto& [lang, lcTime] : locales) {
        SCOPED_TRACE(std::string(lang) + " / " + lcTime);
        const char* locale = *lcTime ? lcTime : lang;
        QProcessEnvironment extra = runEnvironment(lang);
        extra.insert(QStringLiteral("LC_ALL"), QString());
        extra.insert(QStringLiteral("LC_TIME"), QString::fromLatin1(lcTime));
        VirtualDisplay display(QSize(1400, 800));
        ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
        HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, extra, true);
        ASSERT_TRUE(waitForReport(app, [](const QStringList& report) {
            return report.contains(QStringLiteral("tool FOCUS/Today"));
        })) << qPrintable(app.lines().join('\n'));
        const QPoint projects = waitForPoint(app, QStringLiteral("source Projects"));
        ASSERT_TRUE(display.clickAt(projects));
        const QPoint office = waitForNavigationRow(app, QStringLiteral("Office"));
        ASSERT_NE(office, QPoint(-1, -1));
        ASSERT_TRUE(display.clickAt(office));
        for (int width : {800, 960, 1280}) {
            SCOPED_TRACE(width);
            ASSERT_TRUE(display.xdotool({"search", "--sync", "--onlyvisible", "--name",
                                         "^Brivanta$", "windowsize", "--sync",
                                         QString::number(width), "700"}))
                << qPrintable(display.error());
            QList<double> frames;
            // The row as laid out at this width (the window's own width in the report).
            ASSERT_TRUE(waitForReport(app, [&](const QStringList& report) {
                frames = framesOf(report, title);
                return frames.size() == 7
                    && std::any_of(report.begin(), report.end(), [&](const QString& line) {
                           return line.startsWith(QStringLiteral("window main "))
                               && line.split(QLatin1Char(' ')).value(4) == QString::number(width);
                       });
            })) << qPrintable(lastReport(app.lines()).join('\n'));
            const double titleX = frames[0], titleWidth = frames[1], dueX = frames[2],
                         dueWidth = frames[3], dueText = frames[4];
            // The title is readable: at least 150 points, clear of the date.
            EXPECT_GE(titleWidth, 150) << qPrintable(lastReport(app.lines()).join('\n'));
            // The date is whole.
            EXPECT_GT(dueText, 0);
            EXPECT_GE(dueWidth, dueText);
            if (dueWidth > 0) {
                EXPECT_LE(titleX + titleWidth, dueX);
            }
            EXPECT_TRUE(display.screenshot(output(
                QStringLiteral("task-list-%1-%2-%3.png")
                    .arg(QString::fromLatin1(lang).section(QLatin1Char('.'), 0, 0),
                         QString::fromLatin1(locale).section(QLatin1Char('.'), 0, 0))
                    .arg(width))));
        }
        ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
        ASSERT_TRUE(quitsWithCtrlQ(display, app));
    }
}

TEST(TaskListJourney, AfterARefusedDragAClickStillSelectsARow)
{
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        ASSERT_TRUE(seed.task(QStringLiteral("Alpha"), 0, 0, 3));
        ASSERT_TRUE(seed.task(QStringLiteral("Bravo"), 0, 0, 4));
        ASSERT_TRUE(seed.task(QStringLiteral("Charlie"), 0, 0, 5));
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, runEnvironment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(display.key({"ctrl+1"}));
    ASSERT_TRUE(waitForRows(app, {"Alpha", "Bravo", "Charlie"})) << qPrintable(report());
    const QPoint alpha = waitForPoint(app, QStringLiteral("row Alpha"));
    const QPoint bravo = waitForPoint(app, QStringLiteral("row Bravo"));
    const QPoint charlie = waitForPoint(app, QStringLiteral("row Charlie"));
    ASSERT_TRUE(display.clickAt(alpha));
    ASSERT_TRUE(waitForReportLines(app, {"selected Alpha"})) << qPrintable(report());

    // A row dragged onto another in a list that keeps its own order: nothing moves.
    ASSERT_TRUE(display.xdotool({"mousemove", "--sync", QString::number(alpha.x()),
                                 QString::number(alpha.y()), "mousedown", "1"}));
    for (int step = 1; step <= 8; ++step) {
        const QPoint at = alpha + (charlie - alpha) * step / 8 + QPoint(step % 2, 0);
        ASSERT_TRUE(display.xdotool({"mousemove", "--sync", QString::number(at.x()),
                                     QString::number(at.y())}));
    }
    ASSERT_TRUE(display.xdotool({"mouseup", "1"}));
    ASSERT_TRUE(waitForRows(app, {"Alpha", "Bravo", "Charlie"})) << qPrintable(report());

    // Clicks select as before: each click the row clicked, every time.
    for (const auto& [point, name] : {std::pair {charlie, "Charlie"}, std::pair {bravo, "Bravo"},
                                      std::pair {alpha, "Alpha"}}) {
        ASSERT_TRUE(display.clickAt(point));
        EXPECT_TRUE(waitForReportLines(app, {QStringLiteral("selected ") + name}, 10000))
            << qPrintable(report());
    }
    EXPECT_TRUE(display.screenshot(output(QStringLiteral("task-list-clicks-after-drags.png"))));
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(quitsWithCtrlQ(display, app));
}

TEST(TaskListJourney, PageKeysHomeAndEndWalkALongInbox)
{
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        for (int i = 0; i < 150; ++i)
            ASSERT_TRUE(seed.task(QStringLiteral("Item %1").arg(i, 3, 10, QLatin1Char('0')), 0, 0));
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));
    ASSERT_TRUE(display.key({"ctrl+1"}));
    QStringList shown;
    ASSERT_TRUE(waitForReport(app, [&](const QStringList& r) {
        shown = rows(r);
        return shown.size() > 5;
    })) << qPrintable(report());
    const QString top = shown.first();
    ASSERT_TRUE(display.clickAt(waitForPoint(app, QStringLiteral("row ") + top)));
    ASSERT_TRUE(waitForReportLines(app, {"selected " + top})) << qPrintable(report());

    // The selection walks a step at a time and is always in view: the row it is on, what the
    // list shows then.
    QString selected = top;
    const auto press = [&](const char* key) {
        const QString before = selected;
        EXPECT_TRUE(display.key({QString::fromLatin1(key)}));
        waitForReport(app, [&](const QStringList& r) {
            selected.clear();
            for (const QString& line : r)
                if (line.startsWith(QLatin1String("selected ")))
                    selected = line.mid(9);
            shown = rows(r);
            return !selected.isEmpty() && selected != before && shown.contains(selected);
        }, 10000);
    };
    press("Next"); // Page Down: to the bottom of the view, the top row still in sight
    const QString bottom = selected;
    EXPECT_NE(bottom, top);
    EXPECT_TRUE(shown.contains(top)) << qPrintable(report());
    press("End");
    EXPECT_EQ(selected, shown.last()) << qPrintable(report());
    EXPECT_FALSE(shown.contains(top)) << "the list moved to its end\n" << qPrintable(report());
    const QString last = selected;
    EXPECT_TRUE(display.screenshot(output(QStringLiteral("task-list-end-key.png"))))
        << qPrintable(display.error());
    press("Prior"); // Page Up from the end
    EXPECT_NE(selected, last);
    EXPECT_TRUE(shown.contains(last)) << qPrintable(report());
    press("Home");
    EXPECT_EQ(selected, top) << qPrintable(report());
    EXPECT_FALSE(shown.contains(last)) << "the list moved back to its start\n"
                                       << qPrintable(report());
    press("Next");
    EXPECT_EQ(selected, bottom) << "the same page as before";
}
