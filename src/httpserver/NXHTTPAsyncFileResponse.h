// NXHTTPAsyncFileResponse: a reply whose body is a file read on a serial queue of its own; the
// connection asks for data, and the response says when a piece is ready.
#pragma once

#include "httpserver/NXHTTPResponse.h"

#include "core/Queue.h"

#include <memory>
#include <mutex>
#include <vector>

class NXHTTPAsyncFileResponse : public NXHTTPResponse,
                                public std::enable_shared_from_this<NXHTTPAsyncFileResponse> {
public:
    // Null (with a warning) when the path is null or the file cannot be examined. The connection
    // is held until it closes.
    static std::shared_ptr<NXHTTPAsyncFileResponse> create(
        const QString& filePath, std::shared_ptr<NXHTTPResponseConnection> connection);
    ~NXHTTPAsyncFileResponse() override;

    uint64_t contentLength() override { return fileLength_; }
    uint64_t offset() override { return fileOffset_; }
    void setOffset(uint64_t offset) override;
    // Hands out the piece read last, or starts reading the next and answers null.
    QByteArray readDataOfLength(uint64_t length) override;
    bool isDone() override;
    void connectionDidClose() override;

    const QString& filePath() const { return filePath_; }
    bool isAsynchronous() const { return true; }
    void abort();

protected:
    NXHTTPAsyncFileResponse(QString path, uint64_t length,
                            std::shared_ptr<NXHTTPResponseConnection> connection);

    // Turns the read buffer into the data handed out next, then tells the connection.
    virtual void processReadBuffer();
    void notifyDataAvailable();

    // Read state, touched on the read queue only.
    uint64_t fileLength_;
    uint64_t readOffset_ = 0;
    std::vector<char> readBuffer_;
    uint64_t readBufferOffset_ = 0;
    uint64_t readRequestLength_ = 0;
    // The piece handed out next (guarded by dataMutex_: read queue and connection queue).
    std::mutex dataMutex_;
    QByteArray data_;
    QString filePath_;

private:
    bool openFileIfNeeded();
    bool openFileAndSetupReadSource();
    void resumeReadSource();
    void doRead();

    std::shared_ptr<NXHTTPResponseConnection> connection_;
    uint64_t fileOffset_ = 0;
    bool aborted_ = false;
    int fileFD_ = -1;
    std::shared_ptr<platform::Queue> readQueue_;
    bool readSourceSuspended_ = true;
};
