#include "values/EXOutputFile.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

// QSaveFile writes to a temporary file beside the target and renames it into place on commit
// (after syncing it to the disk); it remembers a failed write and then refuses to commit.
class ReplacingFile : public EXOutputFile {
public:
    ReplacingFile(const QString& path, bool ownerOnly) : file_(path), ownerOnly_(ownerOnly) {}

    bool open(bool mustExist) override
    {
        if (mustExist && !QFileInfo(file_.fileName()).isFile()) {
            error_ = QStringLiteral("No such file");
            return false;
        }
        // The writer buffers; unbuffered here means every write reaches the system at once.
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            error_ = file_.errorString();
            return false;
        }
        // The temporary file takes the mode (renamed, it keeps it), before anything is written.
        if (ownerOnly_ && !file_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            error_ = file_.errorString();
            cancel();
            return false;
        }
        return true;
    }

    bool write(QByteArrayView bytes) override
    {
        if (file_.write(bytes.data(), bytes.size()) == bytes.size())
            return true;
        error_ = file_.errorString();
        return false;
    }

    bool commit() override
    {
        if (file_.commit())
            return true;
        error_ = file_.errorString();
        return false;
    }

    void cancel() override
    {
        if (!file_.isOpen())
            return;
        file_.cancelWriting();
        file_.commit(); // after the cancel: closes and removes the temporary file
    }

    QString errorString() const override { return error_; }

private:
    QSaveFile file_;
    const bool ownerOnly_;
    QString error_;
};

} // namespace

std::unique_ptr<EXOutputFile> EXOutputFile::createReplacing(const QString& path)
{
    return std::make_unique<ReplacingFile>(path, false);
}

std::unique_ptr<EXOutputFile> EXOutputFile::createPrivateReplacing(const QString& path)
{
    return std::make_unique<ReplacingFile>(path, true);
}
