// Reading the running application's probe (BRIVANTA_PROBE, see src/app/BVTestProbe.h) in the
// end-to-end journeys: its latest full report, waiting for one that holds given lines, and
// giving a window the keyboard on a display without a window manager.
#pragma once

#include "e2e/HostProgram.h"
#include "e2e/VirtualDisplay.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>

// The environment that switches the probe on.
inline QProcessEnvironment probeEnvironment()
{
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("BRIVANTA_PROBE"), QStringLiteral("1"));
    return extra;
}

// The probe's latest full report: the lines between the last two "probe end" lines, without
// "probe ".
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

// Waits for a report holding every one of `wanted`.
inline bool waitForReport(HostProgram& program, const QStringList& wanted, int timeoutMs = 30000)
{
    return program.waitUntil(
        [&](const QStringList& lines) {
            const QStringList report = lastReport(lines);
            return std::all_of(wanted.begin(), wanted.end(),
                               [&](const QString& line) { return report.contains(line); });
        },
        timeoutMs);
}

// The first line of the latest report that starts with `prefix`, without it; null when none.
inline QString reportedAfter(const QStringList& lines, const QString& prefix)
{
    for (const QString& line : lastReport(lines))
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return QString();
}

// Gives the window named `name` the keyboard (there is no window manager to do it).
inline bool focusWindow(const VirtualDisplay& display, const QString& name)
{
    return display.xdotool(
        {"search", "--sync", "--onlyvisible", "--name", name, "windowfocus", "--sync"});
}
