// NXAsyncWritePacket: one queued write of an NXAsyncSocket. The data is the caller's own (Qt's
// shared byte arrays make holding it free of copies).
#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>

class NXAsyncWritePacket {
public:
    NXAsyncWritePacket(const QByteArray& data, double timeoutSeconds, long writeTag)
        : buffer(data)
        , tag(writeTag)
        , timeout(timeoutSeconds)
    {
    }

    // A packet as the constructor makes it, in the storage of the one this thread gave back last
    // (recycle) when nothing holds that one any more.
    static std::shared_ptr<NXAsyncWritePacket> make(const QByteArray& data, double timeoutSeconds,
                                                    long writeTag);
    // Gives a finished packet back for reuse on this thread; its data is let go at once.
    static void recycle(std::shared_ptr<NXAsyncWritePacket> packet);

    QByteArray buffer;
    uint64_t bytesDone = 0;
    long tag;
    double timeout; // seconds; negative = none; grows by each extension
};
