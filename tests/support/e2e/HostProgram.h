// A program under test on a virtual display, with a message bus of its own, whose standard
// output is read line by line: what it reports (the calls it hears, and probe lines "at NAME X Y"
// giving the screen point of a part of its window). Tests wait for lines, never for time.
#pragma once

#include "e2e/VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QPoint>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <functional>

class HostProgram {
public:
    // Starts a message bus of its own (dbus-daemon), then `program` with `arguments` on the
    // display and that bus, its errors passed through to the test's. HOME and the XDG folders are
    // the test's own. Both are stopped when this object goes; neither leaves a process behind.
    // `extra` adds to (or replaces in) the environment; with `readErrors` the program's standard
    // error is read together with its output (a program whose probe writes there).
    HostProgram(const VirtualDisplay& display, const QString& program,
                const QStringList& arguments = {},
                const QProcessEnvironment& extra = QProcessEnvironment(), bool readErrors = false)
    {
        QProcessEnvironment environment = display.environment();
        environment.insert(extra);
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (bus_.waitForStarted(20000)) {
            QDeadlineTimer deadline(20000);
            while (!bus_.canReadLine() && !deadline.hasExpired()
                   && bus_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) { }
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QString::fromUtf8(bus_.readLine()).trimmed());
        }
        environment_ = environment;
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(readErrors ? QProcess::MergedChannels
                                                  : QProcess::ForwardedErrorChannel);
        process_.start(program, arguments);
        process_.waitForStarted(20000);
    }
    ~HostProgram()
    {
        stop(process_);
        stop(bus_);
    }
    HostProgram(const HostProgram&) = delete;
    HostProgram& operator=(const HostProgram&) = delete;

    bool isRunning() const { return process_.state() == QProcess::Running; }
    // The environment the program runs in (its display and message bus included), for a second
    // program that must meet it.
    const QProcessEnvironment& environment() const { return environment_; }
    // Waits up to `timeoutMs` for the program to end by itself, reading its last lines; true
    // when it did, with its exit code in *exitCode (-1 for a crash) when given.
    bool waitForExit(int timeoutMs, int* exitCode = nullptr)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (process_.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            process_.waitForFinished(int(std::max<qint64>(1, deadline.remainingTime())));
            readLines();
        }
        readLines();
        if (process_.state() != QProcess::NotRunning)
            return false;
        if (exitCode)
            *exitCode = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
        return true;
    }

    // Every line the program printed so far, probe lines left out.
    const QStringList& lines() const { return lines_; }
    // What the program's delegates heard so far ("heard CALL" lines, without "heard "), only
    // the calls starting with `prefix` when one is given.
    QStringList heard(const QString& prefix = QString())
    {
        readLines();
        QStringList calls;
        for (const QString& line : lines_)
            if (line.startsWith(QLatin1String("heard ") + prefix))
                calls << line.mid(6);
        return calls;
    }

    // Reads output until `done` holds for the lines so far, the program ends, or `timeoutMs`
    // passed; answers `done(lines())`.
    bool waitUntil(const std::function<bool(const QStringList&)>& done, int timeoutMs = 20000)
    {
        QDeadlineTimer deadline(timeoutMs);
        readLines();
        while (!done(lines_) && !deadline.hasExpired() && process_.state() == QProcess::Running) {
            process_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            readLines();
        }
        return done(lines_);
    }
    // Waits for a line equal to `line`.
    bool waitForLine(const QString& line, int timeoutMs = 20000)
    {
        return waitUntil([&](const QStringList& lines) { return lines.contains(line); }, timeoutMs);
    }
    // How often the program printed `line` so far.
    qsizetype countOf(const QString& line)
    {
        readLines();
        return lines_.count(line);
    }
    // Waits until the program printed `line` at least `count` times (a second menu opening
    // prints "menu shown" again).
    bool waitForOccurrence(const QString& line, qsizetype count, int timeoutMs = 20000)
    {
        return waitUntil([&](const QStringList& lines) { return lines.count(line) >= count; },
                         timeoutMs);
    }
    // Waits until the program reported at least `count` lines.
    bool waitForLineCount(qsizetype count, int timeoutMs = 20000)
    {
        return waitUntil([&](const QStringList& lines) { return lines.size() >= count; },
                         timeoutMs);
    }

    // The X window the program named in a line "window NAME ID"; empty when it named none.
    QString windowNamed(const QString& name)
    {
        readLines();
        const QString prefix = QStringLiteral("window ") + name + QLatin1Char(' ');
        for (const QString& line : std::as_const(lines_))
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        return QString();
    }

    // The latest screen point the program reported for `name`; (-1, -1) when none yet.
    QPoint pointOf(const QString& name)
    {
        readLines();
        return points_.value(name, QPoint(-1, -1));
    }
    // Waits for a probe of `name` and answers its point ((-1, -1) on timeout).
    QPoint waitForPoint(const QString& name, int timeoutMs = 20000)
    {
        waitUntil([&](const QStringList&) { return points_.contains(name); }, timeoutMs);
        return pointOf(name);
    }

private:
    static void stop(QProcess& process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    void readLines()
    {
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            const QStringList parts = line.split(QLatin1Char(' '));
            // "at NAME X Y": NAME may hold spaces.
            if (parts.size() >= 4 && parts.first() == QLatin1String("at")) {
                const QString name = parts.mid(1, parts.size() - 3).join(QLatin1Char(' '));
                points_.insert(name,
                               QPoint(parts.at(parts.size() - 2).toInt(), parts.last().toInt()));
                continue;
            }
            lines_ << line;
        }
    }

    QProcess bus_;
    QProcess process_;
    QProcessEnvironment environment_;
    QStringList lines_;
    QHash<QString, QPoint> points_;
};
