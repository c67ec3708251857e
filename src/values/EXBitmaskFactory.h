// EXBitmaskFactory: bit operations on the occurrence masks of repeat rules.
#pragma once

#include <cstdint>

class EXBitmaskFactory {
public:
    // The mask with bit `bit` flipped for bit 0..30; any other bit leaves the mask unchanged.
    static int64_t bitmask(int64_t mask, int64_t bit)
    {
        return bit >= 0 && bit <= 30 ? mask ^ (int64_t(1) << bit) : mask;
    }
};
