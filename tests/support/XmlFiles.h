// Helpers for tests of written XML files: the verdict of xmllint, the files of a folder, and a
// file that fails on a given write (wrapping the real replacing file).
#pragma once

#include "values/EXOutputFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

// xmllint's complaints about the file; empty when it is a well-formed document.
inline QString xmllintErrors(const QString& path)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        return QStringLiteral("xmllint is not installed (package libxml2-utils)");
    QProcess process;
    process.start(xmllint, {QStringLiteral("--noout"), path});
    if (!process.waitForFinished(30000))
        return QStringLiteral("xmllint did not finish");
    const QString complaints = QString::fromUtf8(process.readAllStandardError());
    if (process.exitCode() != 0)
        return complaints.isEmpty() ? QStringLiteral("xmllint refused the file") : complaints;
    return QString();
}

inline QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The names of the entries of a folder (hidden ones too), sorted.
inline QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The real replacing file, made to fail: writing fails once more than `writeBudget` bytes have
// been written (never with a negative budget), and the commit fails when `failCommit` is set.
class FailingOutputFile : public EXOutputFile {
public:
    FailingOutputFile(const QString& path, int64_t writeBudget, bool failCommit = false)
        : file_(EXOutputFile::createReplacing(path)), budget_(writeBudget),
          failCommit_(failCommit) {}

    bool open(bool mustExist) override { return file_->open(mustExist); }
    bool write(QByteArrayView bytes) override
    {
        written_ += bytes.size();
        if (budget_ >= 0 && written_ > budget_) {
            failed_ = true;
            return false;
        }
        return file_->write(bytes);
    }
    bool commit() override
    {
        if (failed_ || failCommit_) {
            file_->cancel();
            return false;
        }
        return file_->commit();
    }
    void cancel() override { file_->cancel(); }
    QString errorString() const override
    {
        return failed_ || failCommit_ ? QStringLiteral("No space left on device")
                                      : file_->errorString();
    }

private:
    std::unique_ptr<EXOutputFile> file_;
    int64_t budget_;
    bool failCommit_;
    int64_t written_ = 0;
    bool failed_ = false;
};
