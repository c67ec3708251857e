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

} // namespace platform::SpareBytes
