// platform::SpareBytes: a thread's spare byte buffers. A reader done with the bytes of a read, or a
// socket done writing a buffer, gives the buffer back, and the next read or reply head on the
// thread fills it: a request then allocates and frees no buffer of its own.
#pragma once

#include <QByteArray>

namespace platform::SpareBytes {

// Keeps `bytes`' storage when nothing else holds it and it is small (a thread keeps little);
// `bytes` is null afterwards either way.
void giveBack(QByteArray& bytes);

// Puts the smallest spare storage that holds `size` bytes into `target` (null, not yet
// allocated); the caller then sets the size it needs. Without one, `target` stays as it is.
void takeInto(QByteArray& target, qsizetype size);

// Sets the size of `bytes` within the room its storage has, when nothing else holds it, without
// Qt's resize (a call out with checks of its own, on the way of every request); otherwise, or
// without the room, as Qt's resize. New bytes are not set.
inline void resizeWithinRoom(QByteArray& bytes, qsizetype size)
{
    QByteArray::DataPointer& d = bytes.data_ptr();
    if (d.needsDetach() || size < 0 || size > d.size + d.freeSpaceAtEnd()) {
        bytes.resize(size);
        return;
    }
    d.size = size;
    d.data()[size] = '\0';
}

} // namespace platform::SpareBytes
