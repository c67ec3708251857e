// NXHTTPFileResponse: a reply whose body is a file, opened as the reply is made and read
// synchronously on the connection's queue, at most what the connection asks for at a time.
#pragma once

#include "httpserver/NXHTTPResponse.h"

#include <memory>

class NXHTTPFileResponse : public NXHTTPResponse {
public:
    // Null (with a warning) when the path is null, the file cannot be examined or is a folder.
    static std::shared_ptr<NXHTTPFileResponse> create(
        const QString& filePath, std::weak_ptr<NXHTTPResponseConnection> connection);
    enum class Found { Nothing, Folder, File };
    // As create, without a warning, telling what was at the path.
    static std::shared_ptr<NXHTTPFileResponse> createIfFile(
        const QString& filePath, std::weak_ptr<NXHTTPResponseConnection> connection, Found* found);
    ~NXHTTPFileResponse() override;

    uint64_t contentLength() override { return fileLength_; }
    uint64_t offset() override { return fileOffset_; }
    void setOffset(uint64_t offset) override;
    // A copy of the bytes read; null on failure (the response then aborts).
    QByteArray readDataOfLength(uint64_t length) override;
    bool isDone() override { return fileOffset_ == fileLength_; }

    // The path with its symbolic links resolved (on first ask).
    const QString& filePath() const;
    // Tells the connection the response cannot go on.
    void abort();

private:
    NXHTTPFileResponse(QString path, uint64_t length,
                       std::weak_ptr<NXHTTPResponseConnection> connection);
    bool openFileIfNeeded();

    std::weak_ptr<NXHTTPResponseConnection> connection_;
    mutable QString filePath_;
    mutable bool pathResolved_ = false;
    uint64_t fileLength_;
    uint64_t fileOffset_ = 0;
    bool aborted_ = false;
    int fileFD_ = -1;
};
