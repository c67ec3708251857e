// BVMacColorManager: the colour registry of the interface, which makes drawable colours from
// components of 0 to 255.
#pragma once

#include "values/BVColorManager.h"

class BVMacColorManager : public BVColorManager {
public:
    BVMacColorManager() = default;

    // Registers a BVMacColor of red/255, green/255, blue/255, alpha/255 under the identifier,
    // replacing an earlier entry.
    void addColorWithIdentifier(const QString& identifier, int red, int green, int blue,
                                int alpha) override;
};
