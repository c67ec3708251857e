// BVMacBrivantaColorManager: the colour registry that defines Brivanta's colour table, the
// colours of every screen area by identifier.
#pragma once

#include "toolkit/BVMacColorManager.h"

class BVMacBrivantaColorManager : public BVMacColorManager {
public:
    BVMacBrivantaColorManager() = default;

    // Registers the 58 colours of the table in its order (run by BVColorManager::setInstance).
    void defineGlobalColors() override;
};
