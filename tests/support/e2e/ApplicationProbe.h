// What end-to-end tests read of the running application through its probe (BRIVANTA_PROBE, on
// standard error): its latest report, the rows it shows and the screen points of what a person
// clicks ("probe point KIND NAME X Y"), waiting for them as the application gets there.
#pragma once

#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QPoint>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace ApplicationProbe {

// The environment that switches the probe on.
inline QProcessEnvironment environment()
{
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("BRIVANTA_PROBE"), QStringLiteral("1"));
    return extra;
}

// The latest full report, without "probe ": the lines between the last two "probe end" lines.
inline QStringList lastReport(const QStringList& lines)
{
    const qsizetype end = lines.lastIndexOf(QStringLiteral("probe end"));
    if (end < 0)
        return {};
    const qsizetype start = lines.lastIndexOf(QStringLiteral("probe end"), end - 1);
    QStringList report;
    for (qsizetype i = start + 1; i < end; ++i)
        if (lines.at(i).startsWith(QLatin1String("probe ")))
            report << lines.at(i).mid(6);
    return report;
}

// The first line of the latest report that starts with `prefix`, without it; null when none.
inline QString reportedAfter(const QStringList& lines, const QString& prefix)
{
    for (const QString& line : lastReport(lines))
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return QString();
}

// The titles of the rows the report shows.
inline QStringList rows(const QStringList& report)
{
    for (const QString& line : report)
        if (line.startsWith(QLatin1String("rows ")))
            return line.mid(5).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    return {};
}

// The point "point NAME X Y" of `lines` (the last one), (-1, -1) when there is none.
inline QPoint pointIn(const QStringList& lines, const QString& name)
{
    const QString prefix = QStringLiteral("point ") + name + QLatin1Char(' ');
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        QString line = lines.at(i);
        if (line.startsWith(QLatin1String("probe ")))
            line = line.mid(6);
        if (!line.startsWith(prefix))
            continue;
        const QStringList xy = line.mid(prefix.size()).split(QLatin1Char(' '));
        if (xy.size() == 2)
            return QPoint(xy.at(0).toInt(), xy.at(1).toInt());
    }
    return QPoint(-1, -1);
}

// Waits for a report that `done` accepts.
template<typename Done>
bool waitForReport(HostProgram& program, Done done, int timeoutMs = 30000)
{
    return program.waitUntil([&](const QStringList& lines) { return done(lastReport(lines)); },
                             timeoutMs);
}

// Waits for a report holding every one of `wanted`.
inline bool
waitForReportLines(HostProgram& program, const QStringList& wanted, int timeoutMs = 30000)
{
    return waitForReport(
        program,
        [&](const QStringList& report) {
            return std::all_of(wanted.begin(), wanted.end(),
                               [&](const QString& line) { return report.contains(line); });
        },
        timeoutMs);
}

// Waits for a report whose rows hold every one of `shown` and none of `hidden`.
inline bool waitForRows(HostProgram& program, const QStringList& shown,
                        const QStringList& hidden = {}, int timeoutMs = 30000)
{
    return waitForReport(
        program,
        [&](const QStringList& report) {
            const QStringList titles = rows(report);
            return std::all_of(shown.begin(), shown.end(),
                               [&](const QString& title) { return titles.contains(title); })
                && std::none_of(hidden.begin(), hidden.end(),
                                [&](const QString& title) { return titles.contains(title); });
        },
        timeoutMs);
}

// Quits with Ctrl+Q: success when the program then ends by itself in time, with exit code 0;
// a failure names what went wrong, with the program's latest report.
inline ::testing::AssertionResult quitsWithCtrlQ(const VirtualDisplay& display,
                                                 HostProgram& program, int timeoutMs = 10000)
{
    const auto failure = [&](const char* what) {
        return ::testing::AssertionFailure()
            << what << "\n" << qPrintable(lastReport(program.lines()).join('\n'));
    };
    if (!display.key({"ctrl+q"}))
        return failure("Ctrl+Q could not be typed");
    int exitCode = -2;
    if (!program.waitForExit(timeoutMs, &exitCode))
        return failure("the program did not end in time after Ctrl+Q");
    if (exitCode != 0)
        return failure(qPrintable(QStringLiteral("the program ended with %1").arg(exitCode)));
    return ::testing::AssertionSuccess();
}

// Waits for the latest report to give the point of `name`; (-1, -1) on timeout.
inline QPoint waitForPoint(HostProgram& program, const QString& name, int timeoutMs = 30000)
{
    QPoint point(-1, -1);
    waitForReport(
        program,
        [&](const QStringList& report) {
            point = pointIn(report, name);
            return point != QPoint(-1, -1);
        },
        timeoutMs);
    return point;
}

// Waits for a menu to open (the `count`th one of the run) and answers the point of its item
// `title`; (-1, -1) on timeout.
inline QPoint waitForMenuItem(HostProgram& program, const QString& title, qsizetype count = 1)
{
    if (!program.waitForOccurrence(QStringLiteral("probe menu shown"), count, 30000))
        return QPoint(-1, -1);
    return pointIn(program.lines(), QStringLiteral("menu ") + title);
}

// Gives the window named `name` the keyboard (there is no window manager to do it).
inline bool focusWindow(const VirtualDisplay& display, const QString& name)
{
    return display.xdotool(
        {"search", "--sync", "--onlyvisible", "--name", name, "windowfocus", "--sync"});
}

// Clicks `count` times at `point`, quickly enough to make one double click of two.
inline bool clickTimes(const VirtualDisplay& display, const QPoint& point, int count)
{
    return display.xdotool({"mousemove", "--sync", QString::number(point.x()),
                            QString::number(point.y()), "click", "--repeat", QString::number(count),
                            "--delay", "80", "1"});
}

// Whether the latest drag position the application saw is `point` (within a few pixels).
inline bool dragSeenAt(const QStringList& lines, const QPoint& point)
{
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (!lines.at(i).startsWith(QLatin1String("probe drag-over ")))
            continue;
        const QStringList xy = lines.at(i).mid(16).split(QLatin1Char(' '));
        return xy.size() == 2 && std::abs(xy.at(0).toInt() - point.x()) <= 3
            && std::abs(xy.at(1).toInt() - point.y()) <= 3;
    }
    return false;
}

// Drags from `from` and drops once the application has seen the drag at `to` (its probe
// reports where a drag is over the main window).
inline bool dragAndDrop(const VirtualDisplay& display, HostProgram& app, const QPoint& from,
                 const QPoint& to)
{
    return display.dragAndDrop(from, to, [&](int ms) {
        return app.waitUntil([&](const QStringList& lines) { return dragSeenAt(lines, to); }, ms);
    });
}

} // namespace ApplicationProbe
