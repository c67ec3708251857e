// Drives the test peer program (a second database serving the Wi-Fi sync service in its own
// process): its port, the pairing codes it shows, its commands and dumps, and a hard kill.
#pragma once

#include <QDir>
#include <QProcess>
#include <QStringList>

class TestPeer {
public:
    // Starts the program on `folder` (its home); false when it did not report its port.
    bool start(const QString& program, const QString& folder)
    {
        QDir().mkpath(folder);
        process_.setProgram(program);
        process_.setArguments({folder});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A helper, not a test subject: its exit is not checked for leaks.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS"))
                               + QStringLiteral(":detect_leaks=0"));
        process_.setProcessEnvironment(environment);
        process_.start();
        const QString line = readLine();
        if (!line.startsWith(QStringLiteral("PORT ")))
            return false;
        port_ = uint16_t(line.mid(5).toUInt());
        return port_ > 0;
    }
    ~TestPeer() { stop(); }

    uint16_t port() const { return port_; }
    // The program's process id (0 when it does not run), for reading its CPU time.
    qint64 processId() const { return process_.processId(); }

    // The code of the pairing the peer shows now (printed as it began); 0 when none came.
    int64_t takeCode()
    {
        for (int i = 0; i < 1000; ++i) {
            if (!codes_.isEmpty())
                return codes_.takeFirst().toLongLong();
            if (!readOne())
                return 0;
        }
        return 0;
    }

    // How long a reply line may take (30 s unless set); a large fill takes longer.
    void setReplyTimeout(int milliseconds) { replyTimeout_ = milliseconds; }

    // Sends a command; its reply lines (an error line starts with "ERROR").
    QStringList command(const QString& line)
    {
        process_.write(line.toUtf8() + '\n');
        process_.waitForBytesWritten(10000);
        QStringList reply;
        for (;;) {
            const QString text = readLine();
            if (text.isNull() || text == QStringLiteral("END"))
                return reply;
            reply << text;
        }
    }
    QStringList dump() { return command(QStringLiteral("dump")); }

    // Ends it at once, as a crash would.
    void kill()
    {
        process_.kill();
        process_.waitForFinished(10000);
    }
    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.write("quit\n");
        if (!process_.waitForFinished(20000))
            kill();
    }

private:
    // The next line that is not a code; null when the program ended.
    QString readLine()
    {
        for (;;) {
            if (!lines_.isEmpty())
                return lines_.takeFirst();
            if (!readOne())
                return QString();
        }
    }
    // Reads one more line into codes_ or lines_; false when none can come.
    bool readOne()
    {
        while (!process_.canReadLine()) {
            if (process_.state() == QProcess::NotRunning
                || !process_.waitForReadyRead(replyTimeout_))
                return process_.canReadLine();
        }
        const QString line = QString::fromUtf8(process_.readLine()).chopped(1);
        if (line.startsWith(QStringLiteral("CODE ")))
            codes_ << line.mid(5);
        else
            lines_ << line;
        return true;
    }

    QProcess process_;
    uint16_t port_ = 0;
    int replyTimeout_ = 30000;
    QStringList lines_;
    QStringList codes_;
};
