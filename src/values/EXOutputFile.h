// EXOutputFile: the file that a document is streamed into and that replaces the file at its
// path only once it is complete; an interface, so that tests can make writing fail.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>

class EXOutputFile {
public:
    virtual ~EXOutputFile() = default;

    // A file written beside `path` in the same folder and renamed over it by commit(), so that
    // the file at the path is either the earlier one or the whole new one, never a part.
    static std::unique_ptr<EXOutputFile> createReplacing(const QString& path);
    // The same, readable and writable by the user alone whatever the umask, from before its
    // first byte: what it replaces may have been wider.
    static std::unique_ptr<EXOutputFile> createPrivateReplacing(const QString& path);

    // Opens for writing; `mustExist` refuses a path where no file is yet. False when the file
    // cannot be made.
    virtual bool open(bool mustExist) = 0;
    // Appends the bytes; false when they could not all be written.
    virtual bool write(QByteArrayView bytes) = 0;
    // Flushes what was written to the disk and puts it at the path; false when that fails, or
    // when a write failed before: the file at the path is then as it was.
    virtual bool commit() = 0;
    // Drops what was written; the file at the path stays as it was.
    virtual void cancel() = 0;
    // Why the last operation failed.
    virtual QString errorString() const = 0;
};
