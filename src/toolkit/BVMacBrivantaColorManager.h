// BVMacBrivantaColorManager: the colour registry that defines Brivanta's colour table, the
// colours of every screen area by identifier, in a light and a dark palette.
#pragma once

#include "toolkit/BVMacColorManager.h"

class QPalette;

class BVMacBrivantaColorManager : public BVMacColorManager {
public:
    enum class Palette { Light, Dark };

    // The palette of the system's: dark when its window colour is darker than its text.
    BVMacBrivantaColorManager();
    explicit BVMacBrivantaColorManager(Palette palette);

    Palette palette() const { return palette_; }
    // Dark when the window colour of `palette` is darker than its window text.
    static Palette paletteFor(const QPalette& palette);
    // paletteFor the application's palette; Light without a GUI application.
    static Palette systemPalette();

    // Registers the 58 colours of the table in its order, in this registry's palette (run by
    // BVColorManager::setInstance).
    void defineGlobalColors() override;

private:
    Palette palette_;
};
