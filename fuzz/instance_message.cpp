// Fuzz target of the frame a later start hands to the running instance: any bytes, in two pieces
// split where the first byte says, answer the same as in one piece; a frame that is read encodes
// back to exactly its bytes.
#include "app/BVInstanceMessage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    const size_t split = std::min<size_t>(data[0], length);

    BVInstanceMessageReader whole;
    const auto state = whole.feed(bytes, length);
    BVInstanceMessageReader pieces;
    pieces.feed(bytes, split);
    if (pieces.feed(bytes + split, length - split) != state)
        std::abort();
    if (state == BVInstanceMessageReader::State::Complete) {
        const auto again = whole.message().encoded();
        if (!again || *again != QByteArray(bytes, qsizetype(length))
            || !(pieces.message() == whole.message()))
            std::abort();
    }
    return 0;
}
