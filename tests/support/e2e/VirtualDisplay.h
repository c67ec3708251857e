// An X server of the test's own for end-to-end tests: Xvfb on a display number it picks itself
// (so tests run in parallel), with the programs that drive it: xdotool for keys and mouse, and
// ImageMagick's `import` for screenshots of the whole screen.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

class VirtualDisplay {
public:
    // Starts Xvfb with one screen of `size` (24-bit) and waits up to 20 s for it to name its
    // display. On failure isRunning() is false and error() says why.
    explicit VirtualDisplay(const QSize& size = QSize(1024, 768)) : size_(size)
    {
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        server_.start(
            QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
             QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
             QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!server_.waitForStarted(20000)) {
            error_ = QStringLiteral("Xvfb did not start: ") + server_.errorString();
            return;
        }
        // Xvfb writes the display number once it accepts connections.
        QByteArray number;
        while (!number.contains('\n') && server_.state() == QProcess::Running
               && server_.waitForReadyRead(20000))
            number += server_.readAllStandardOutput();
        number = number.trimmed();
        if (number.isEmpty()) {
            error_ = QStringLiteral("Xvfb named no display: ")
                + QString::fromLocal8Bit(server_.readAllStandardError());
            return;
        }
        name_ = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~VirtualDisplay()
    {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(10000)) {
                server_.kill();
                server_.waitForFinished(10000);
            }
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool isRunning() const { return !name_.isEmpty() && server_.state() == QProcess::Running; }
    const QString& error() const { return error_; }
    // ":N"; empty when the server did not start.
    const QString& name() const { return name_; }
    QSize size() const { return size_; }

    // The test's environment for programs on this display: DISPLAY set, Qt on X11, no Wayland.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), name_);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return environment;
    }

    // Runs a program on the display and waits up to `timeoutMs` for it to end. True when it
    // exited with 0; its standard output goes to `output` when given, its errors to error().
    bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
             int timeoutMs = 20000) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
        const bool finished
            = process.waitForStarted(timeoutMs) && process.waitForFinished(timeoutMs);
        if (output)
            *output = process.readAllStandardOutput();
        if (!finished) {
            process.kill();
            process.waitForFinished(5000);
            error_ = program + QStringLiteral(" did not finish");
            return false;
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            error_ = program + QStringLiteral(" failed: ")
                + QString::fromLocal8Bit(process.readAllStandardError());
            return false;
        }
        return true;
    }

    // xdotool with these arguments (see xdotool(1)), e.g. {"key", "Escape"}.
    bool xdotool(const QStringList& arguments, QByteArray* output = nullptr) const
    {
        return run(QStringLiteral("xdotool"), arguments, output);
    }
    // Moves the pointer to a point of the screen, waits until it is there, and clicks `button`.
    bool clickAt(const QPoint& point, int button = 1) const
    {
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                        QString::number(point.x()), QString::number(point.y()),
                        QStringLiteral("click"), QString::number(button)});
    }
    // Moves the pointer to a point of the screen and waits until it is there.
    bool moveTo(const QPoint& point) const
    {
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                        QString::number(point.x()), QString::number(point.y())});
    }
    // Presses at `from` and pulls the pointer to `to` in steps, as a hand does (a little off the
    // straight line, so that every step is a move); the button stays down until drop().
    bool pull(const QPoint& from, const QPoint& to, int steps = 8) const
    {
        if (!moveTo(from) || !xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}))
            return false;
        for (int i = 1; i <= steps; ++i)
            if (!moveTo(from + (to - from) * i / steps + QPoint(0, i == steps ? 0 : 3)))
                return false;
        return true;
    }
    // Waits until `arrived(milliseconds)` answers that the dragged-over program saw the pointer
    // at `point`. A drag loop that starts after the pointer got there has seen no move yet, so
    // the pointer stirs a little between the waits.
    bool hover(const QPoint& point, const std::function<bool(int)>& arrived) const
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (arrived(1000))
                return true;
            if (!moveTo(point + QPoint(1, 1)) || !moveTo(point))
                return false;
        }
        return arrived(1000);
    }
    bool drop() const { return xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}); }
    // pull(), hover() and drop(): false, with the button let go, when the drag never got there.
    bool dragAndDrop(const QPoint& from, const QPoint& to,
                     const std::function<bool(int)>& arrived) const
    {
        const bool there = pull(from, to) && hover(to, arrived);
        return drop() && there;
    }
    // Types the text into the window that has the keyboard, one key at a time.
    bool type(const QString& text) const
    {
        return xdotool(
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    }
    // Presses and releases keys by their X names ("Escape", "Return", "ctrl+a").
    bool key(const QStringList& names) const
    {
        return xdotool(QStringList {QStringLiteral("key")} + names);
    }
    // Saves a PNG of the whole screen at `path`.
    bool screenshot(const QString& path) const
    {
        return run(QStringLiteral("import"),
                   {QStringLiteral("-window"), QStringLiteral("root"), path});
    }

    // Saves a screenshot "<name>.png" in a temporary folder of the test's own that is kept
    // after the test for a person to look at, prints its path, and answers it; empty on failure.
    QString keepScreenshot(const QString& name) const
    {
        QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/brivanta-e2e-XXXXXX"));
        if (!folder.isValid())
            return QString();
        folder.setAutoRemove(false);
        const QString path = folder.filePath(name + QStringLiteral(".png"));
        if (!screenshot(path))
            return QString();
        std::printf("screenshot: %s\n", qPrintable(path));
        std::fflush(stdout);
        return path;
    }

private:
    QSize size_;
    QProcess server_;
    QString name_;
    mutable QString error_;
};
