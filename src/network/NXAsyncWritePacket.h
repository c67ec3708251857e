// NXAsyncWritePacket: one queued write of an NXAsyncSocket. The data is the caller's own (Qt's
// shared byte arrays make holding it free of copies).
#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>

class NXAsyncWritePacket {
public:
    NXAsyncWritePacket(QByteArray data, double timeoutSeconds, long writeTag)
        : buffer(std::move(data))
        , tag(writeTag)
        , timeout(timeoutSeconds)
    {
    }

    // A packet as the constructor makes it, in the storage of the one this thread gave back last
    // (recycle) when nothing holds that one any more.
    static std::shared_ptr<NXAsyncWritePacket> make(QByteArray data, double timeoutSeconds,
                                                    long writeTag);
    // Gives a finished packet back for reuse on this thread; its data is let go at once (its
    // storage kept as a spare of the thread when nothing else holds it).
    static void recycle(std::shared_ptr<NXAsyncWritePacket> packet);

    QByteArray buffer;
    uint64_t bytesDone = 0;
    long tag;
    double timeout; // seconds; negative = none; grows by each extension
};
