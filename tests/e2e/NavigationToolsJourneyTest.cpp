// A person orders their work by project and by category in Brivanta itself: in Projects, a new
// project gets two tasks typed in place, which are then put in the order the person wants by
// dragging one above the other; in Categories, a task is dragged from the chosen category onto
// another one and now carries it.
#include "SeededTasks.h"

#include "e2e/ApplicationProbe.h"
#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include "model/BVCategory.h"
#include "model/BVCategoryList.h"
#include "model/BVProjectList.h"
#include "model/BVTaskList.h"

#include <QDir>

#include <cstdlib>

#include <gtest/gtest.h>

using namespace ApplicationProbe;

namespace {

// The centre of the navigation row `name` in the latest report; (-1, -1) when it shows none.
QPoint navigationRow(const QStringList& report, const QString& name)
{
    const QString prefix = QStringLiteral("navigation ") + name + QLatin1Char(' ');
    for (const QString& line : report) {
        if (!line.startsWith(prefix))
            continue;
        const QStringList xy = line.mid(prefix.size()).split(QLatin1Char(' '));
        if (xy.size() == 2)
            return QPoint(xy.at(0).toInt(), xy.at(1).toInt());
    }
    return QPoint(-1, -1);
}

QPoint waitForNavigationRow(HostProgram& app, const QString& name)
{
    QPoint point(-1, -1);
    waitForReport(app, [&](const QStringList& report) {
        point = navigationRow(report, name);
        return point != QPoint(-1, -1);
    });
    return point;
}

QString screenshotPath(const char* name)
{
    return QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath(QString::fromLatin1(name));
}

// The id of the category shown as `title` (the built-in ones are stored as "${Key}").
int64_t categoryNamed(const QString& title)
{
    const BVCategoryList& list = BVObjectManager::categoriesAndNextTasks();
    for (int64_t i = 0; i < list.count(); ++i)
        if (BVObjectManager::displayTitle(list.categoryAtIndex(i)->name()) == title)
            return list.categoryIdAtIndex(i);
    return 0;
}

} // namespace

TEST(NavigationToolsJourney, OrderAProjectsTasksAndMoveATaskToAnotherCategory)
{
    int64_t errands = 0;
    {
        SeededTasks seed;
        ASSERT_TRUE(seed.isOpen());
        const int64_t work = seed.project(QStringLiteral("Work"));
        ASSERT_TRUE(work);
        // The project the person starts: made before the application starts, as the New Project
        // command is not there yet.
        ASSERT_TRUE(seed.project(QStringLiteral("Garden")));
        const int64_t calls = categoryNamed(QStringLiteral("Calls"));
        errands = categoryNamed(QStringLiteral("Errands"));
        ASSERT_TRUE(calls && errands);
        const int64_t bank = seed.task(QStringLiteral("Call the bank"), 2, work);
        ASSERT_TRUE(bank);
        auto task = BVObjectManager::taskWithId(bank);
        task->setCategoryRef(calls);
        ASSERT_TRUE(BVObjectManager::saveTask(*task));
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    HostProgram app(display, QStringLiteral(BRIVANTA_APP), {}, environment(), true);
    const auto report = [&] { return lastReport(app.lines()).join('\n'); };
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/Today"})) << qPrintable(report());
    ASSERT_TRUE(focusWindow(display, QStringLiteral("^Brivanta$")));

    // Projects: the garden is chosen and gets two tasks typed in place.
    ASSERT_TRUE(display.key({"ctrl+4"}));
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/ByProject"})) << qPrintable(report());
    const QPoint garden = waitForNavigationRow(app, QStringLiteral("Garden"));
    ASSERT_NE(garden, QPoint(-1, -1)) << qPrintable(report());
    ASSERT_TRUE(display.clickAt(garden));
    ASSERT_TRUE(waitForReportLines(app, {"title Garden"})) << qPrintable(report());
    for (const char* name : {"Dig the beds", "Plant the roses"}) {
        ASSERT_TRUE(display.key({"ctrl+n"}));
        ASSERT_TRUE(display.type(QString::fromLatin1(name)));
        ASSERT_TRUE(display.key({"Return"}));
        ASSERT_TRUE(waitForRows(app, {QString::fromLatin1(name)})) << qPrintable(report());
    }

    // The roses go first: the second row is dragged above the first.
    const QPoint dig = waitForPoint(app, QStringLiteral("row Dig the beds"));
    const QPoint roses = waitForPoint(app, QStringLiteral("row Plant the roses"));
    ASSERT_NE(dig, QPoint(-1, -1)) << qPrintable(report());
    ASSERT_NE(roses, QPoint(-1, -1)) << qPrintable(report());
    const QPoint aboveDig = dig - QPoint(0, 12);
    ASSERT_TRUE(dragAndDrop(display, app, roses, aboveDig)) << qPrintable(report());
    ASSERT_TRUE(waitForReport(app, [](const QStringList& r) {
        const QStringList titles = rows(r);
        return titles.indexOf("Plant the roses") >= 0
            && titles.indexOf("Plant the roses") < titles.indexOf("Dig the beds");
    })) << qPrintable(report());
    EXPECT_TRUE(display.screenshot(screenshotPath("navigation-tools-projects.png")))
        << qPrintable(display.error());

    // Categories: the bank call moves from Calls to Errands.
    ASSERT_TRUE(display.key({"ctrl+5"}));
    ASSERT_TRUE(waitForReportLines(app, {"tool FOCUS/ByCategory"})) << qPrintable(report());
    const QPoint calls = waitForNavigationRow(app, QStringLiteral("Calls"));
    ASSERT_NE(calls, QPoint(-1, -1)) << qPrintable(report());
    ASSERT_TRUE(display.clickAt(calls));
    ASSERT_TRUE(waitForRows(app, {"Call the bank"})) << qPrintable(report());
    const QPoint bank = waitForPoint(app, QStringLiteral("row Call the bank"));
    const QPoint errandsRow = waitForNavigationRow(app, QStringLiteral("Errands"));
    ASSERT_NE(errandsRow, QPoint(-1, -1)) << qPrintable(report());
    ASSERT_TRUE(dragAndDrop(display, app, bank, errandsRow)) << qPrintable(report());
    ASSERT_TRUE(waitForRows(app, {}, {"Call the bank"})) << qPrintable(report());
    EXPECT_TRUE(display.screenshot(screenshotPath("navigation-tools-categories.png")))
        << qPrintable(display.error());

    ASSERT_TRUE(quitsWithCtrlQ(display, app));

    // What the person did is kept: the order of the garden's tasks and the bank call's
    // category.
    SeededTasks stored;
    ASSERT_TRUE(stored.isOpen());
    QStringList order;
    const BVProjectList& projects = BVObjectManager::projectsAndNextTasks();
    for (int64_t i = 0; i < projects.count(); ++i) {
        if (projects.projectAtIndex(i)->name() != QLatin1String("Garden"))
            continue;
        const BVTaskList next = BVObjectManager::nextTasksWithProjectId(projects.projectIdAtIndex(i));
        for (int64_t id : next.taskIds())
            order << BVObjectManager::taskWithId(id)->name();
    }
    EXPECT_EQ(order, QStringList({"Plant the roses", "Dig the beds"}));
    int64_t bankCategory = -1;
    const BVTaskList errandTasks = BVObjectManager::nextTasksWithCategoryId(errands);
    for (int64_t id : errandTasks.taskIds())
        if (BVObjectManager::taskWithId(id)->name() == QLatin1String("Call the bank"))
            bankCategory = errands;
    EXPECT_EQ(bankCategory, errands);
}
