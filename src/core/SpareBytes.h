// platform::SpareBytes: a thread's one spare byte buffer. A reader done with the bytes of a read
// gives their buffer back, and the next read on the thread fills it: a request per read then
// allocates and frees no buffer of its own.
#pragma once

#include <QByteArray>

namespace platform::SpareBytes {

// Keeps `bytes`' storage when nothing else holds it and it is small (a thread keeps little);
// `bytes` is null afterwards either way.
void giveBack(QByteArray& bytes);

// Puts the spare storage into `target` (null, not yet allocated) when it holds `size` bytes;
// the caller then sets the size it needs. Without one, `target` stays as it is.
void takeInto(QByteArray& target, qsizetype size);

} // namespace platform::SpareBytes
