// The interface fonts: the desktop's font family at a size in points (1 point = 1 pixel).
// Stands in for the Mac platform's system fonts.
#pragma once

#include <QFont>

namespace platform {

class Font {
public:
    // The application font's family (DejaVu Sans in tests) at that size, regular weight.
    static QFont systemFont(double size);
    static QFont boldSystemFont(double size);
};

} // namespace platform
