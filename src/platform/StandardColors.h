// The platform's standard colours that views use by name (black, grey levels, clear, window
// background). The application's own named colours come from the colour registry instead.
#pragma once

#include <QColor>

namespace platform {

class StandardColors {
public:
    static QColor black() { return QColor::fromRgbF(0, 0, 0, 1); }
    static QColor white() { return QColor::fromRgbF(1, 1, 1, 1); }
    static QColor clear() { return QColor::fromRgbF(0, 0, 0, 0); }
    // Grey levels of the Mac platform: dark 1/3, middle 1/2, light 2/3 white.
    static QColor darkGray() { return white(1.0 / 3.0); }
    static QColor gray() { return white(0.5); }
    static QColor lightGray() { return white(2.0 / 3.0); }
    // A grey of that white level (0 black, 1 white) and opacity.
    static QColor white(double level, double alpha = 1.0)
    {
        return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
    }
    // Behind a window's content, and the edge of a bordered text field.
    static QColor windowBackground() { return QColor(236, 236, 236); }
    static QColor controlBorder() { return QColor(178, 178, 178); }
    // The divider of a split view that has no colour of its own.
    static QColor splitViewDivider() { return QColor(204, 204, 204); }
    // The ring around the view that has the keyboard: over 3:1 against white, the window
    // background and black's neighbours alike (a white inner line sets it off on dark fills).
    static QColor keyboardFocusIndicator() { return QColor(21, 83, 158); }
};

} // namespace platform
