// The layout protocol of the toolkit's views: the size a view would like and how it takes the
// spare room of a stacking container (BVMacContainerView).
#pragma once

#include <QSizeF>

#include <cstdint>

class BVMacLayoutable {
public:
    // Flexibility codes. A horizontal container counts 1 and 3 as flexible, a vertical one 2
    // and 3; any other value is fixed.
    static constexpr int32_t Fixed = 0;
    static constexpr int32_t FlexibleWidth = 1;
    static constexpr int32_t FlexibleHeight = 2;
    static constexpr int32_t FlexibleBoth = 3;

    virtual ~BVMacLayoutable() = default;

    // The size (width, height) the view would like.
    virtual QSizeF preferredSize() const = 0;
    // One of the flexibility codes above.
    virtual int32_t flexible() const = 0;
};
