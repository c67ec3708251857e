// NXHTTPDynamicFileResponse: an asynchronous file reply, sent chunked, in which every key between
// two separators that the replacement map knows is replaced by its value while the file streams.
#pragma once

#include "httpserver/NXHTTPAsyncFileResponse.h"

#include <QVariantMap>

class NXHTTPDynamicFileResponse : public NXHTTPAsyncFileResponse {
public:
    // Null (with a warning) when the file cannot be examined.
    static std::shared_ptr<NXHTTPDynamicFileResponse> create(
        const QString& filePath, std::shared_ptr<NXHTTPResponseConnection> connection,
        const QString& separator, const QVariantMap& replacements);

    uint64_t contentLength() override { return 0; }
    void setOffset(uint64_t) override { }
    bool isChunked() override { return true; }
    // The whole file was read and nothing waits in the buffer.
    bool isDone() override;

protected:
    void processReadBuffer() override;

private:
    NXHTTPDynamicFileResponse(QString path, uint64_t length,
                              std::shared_ptr<NXHTTPResponseConnection> connection,
                              QByteArray separator, QVariantMap replacements);

    QByteArray separator_;
    QVariantMap replacementDict_;
};
