// The fake cloud program the journeys sync with: it prints its https address once it listens,
// trusts the certificate authority it writes to a file of its own, and answers one command per
// line ("ok ..." or "error"). Closing its input makes it close its connections and exit.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class CloudProgram {
public:
    explicit CloudProgram(const QString& program)
    {
        caFile_ = folder_.filePath(QStringLiteral("cloud-ca.pem"));
        process_.start(program, {caFile_});
        if (process_.waitForStarted(10000))
            readLine(&url_);
    }
    ~CloudProgram() { stop(); }
    CloudProgram(const CloudProgram&) = delete;
    CloudProgram& operator=(const CloudProgram&) = delete;

    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    bool isRunning() const { return url_.startsWith(QLatin1String("https://")); }
    const QString& url() const { return url_; }
    const QString& caFile() const { return caFile_; }
    // The program's answer to the command; empty when none came.
    QString command(const QString& text)
    {
        process_.write(text.toUtf8() + '\n');
        QString answer;
        readLine(&answer);
        return answer;
    }

private:
    bool readLine(QString* line)
    {
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(20000))
                return false;
        *line = QString::fromUtf8(process_.readLine()).trimmed();
        return true;
    }

    QTemporaryDir folder_;
    QString caFile_;
    QString url_;
    QProcess process_;
};
