// NXAsyncWritePacket: one queued write of an NXAsyncSocket. The data is the caller's own (Qt's
// shared byte arrays make holding it free of copies).
#pragma once

#include <QByteArray>

#include <cstdint>

class NXAsyncWritePacket {
public:
    NXAsyncWritePacket(const QByteArray& data, double timeoutSeconds, long writeTag)
        : buffer(data)
        , tag(writeTag)
        , timeout(timeoutSeconds)
    {
    }

    QByteArray buffer;
    uint64_t bytesDone = 0;
    long tag;
    double timeout; // seconds; negative = none; grows by each extension
};
