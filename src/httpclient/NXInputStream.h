// NXInputStream: a request body as the connection reads it, from a file or from bytes. Every read
// counts towards the bandwidth all requests use and, while bandwidth is limited, is cut to what
// the limiter allows now (at least one byte).
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <memory>

class NXInputStream {
public:
    // Null when the file cannot be opened.
    static std::unique_ptr<NXInputStream> inputStreamWithFileAtPath(const QString& path);
    static std::unique_ptr<NXInputStream> inputStreamWithData(const QByteArray& data);

    // Reads at most `maximum` bytes into `buffer`: the count, 0 at the end, -1 on failure.
    qsizetype read(char* buffer, qsizetype maximum);
    // Bytes in the whole body.
    uint64_t length() const { return length_; }
    bool atEnd() const;
    void close();

private:
    NXInputStream(std::unique_ptr<QIODevice> device, uint64_t length);

    std::unique_ptr<QIODevice> device_;
    uint64_t length_;
};
