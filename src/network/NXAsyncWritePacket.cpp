// One spare packet per thread: a write per reply then allocates no packet.
#include "network/NXAsyncWritePacket.h"

namespace {

thread_local std::shared_ptr<NXAsyncWritePacket> sparePacket;

} // namespace

std::shared_ptr<NXAsyncWritePacket> NXAsyncWritePacket::make(const QByteArray& data,
                                                             double timeoutSeconds, long writeTag)
{
    std::shared_ptr<NXAsyncWritePacket> packet = std::move(sparePacket);
    if (packet && packet.use_count() == 1) {
        packet->buffer = data;
        packet->bytesDone = 0;
        packet->tag = writeTag;
        packet->timeout = timeoutSeconds;
        return packet;
    }
    return std::make_shared<NXAsyncWritePacket>(data, timeoutSeconds, writeTag);
}

void NXAsyncWritePacket::recycle(std::shared_ptr<NXAsyncWritePacket> packet)
{
    if (!packet)
        return;
    packet->buffer = QByteArray();
    sparePacket = std::move(packet);
}
