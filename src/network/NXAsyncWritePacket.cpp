// One spare packet per thread: a write per reply then allocates no packet.
#include "network/NXAsyncWritePacket.h"

#include "core/SpareBytes.h"

namespace {

// Empty until this thread's first recycle and again after each make, which moves the packet out.
thread_local std::shared_ptr<NXAsyncWritePacket> sparePacket;

} // namespace

std::shared_ptr<NXAsyncWritePacket> NXAsyncWritePacket::make(QByteArray data,
                                                             double timeoutSeconds, long writeTag)
{
    std::shared_ptr<NXAsyncWritePacket> packet = std::move(sparePacket);
    // A count above 1 means another holder could see its write change, so that packet is left to
    // it and a new one is allocated.
    if (packet && packet.use_count() == 1) {
        packet->buffer = std::move(data);
        packet->bytesDone = 0;
        packet->tag = writeTag;
        packet->timeout = timeoutSeconds;
        return packet;
    }
    return std::make_shared<NXAsyncWritePacket>(std::move(data), timeoutSeconds, writeTag);
}

void NXAsyncWritePacket::recycle(std::shared_ptr<NXAsyncWritePacket> packet)
{
    if (!packet)
        return;
    // Done before parking, so an idle spare holds no data.
    platform::SpareBytes::giveBack(packet->buffer);
    sparePacket = std::move(packet);
}
