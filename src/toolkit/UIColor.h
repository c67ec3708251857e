// UIColor: an interface colour as shared code names it, a copyable wrapper around the platform
// colour (QColor).
#pragma once

#include <QColor>

class UIColor {
public:
    // Black.
    UIColor() : color_(Qt::black) {}
    explicit UIColor(const QColor& color) : color_(color) {}
    // A grey of that white level and opacity, 0 to 1.
    UIColor(double white, double alpha) : color_(QColor::fromRgbF(float(white), float(white),
                                                                  float(white), float(alpha)))
    {
    }
    // Components are fractions from 0 to 1.
    UIColor(double red, double green, double blue, double alpha)
        : color_(QColor::fromRgbF(float(red), float(green), float(blue), float(alpha)))
    {
    }

    static UIColor whiteColor() { return UIColor(QColor(Qt::white)); }
    static UIColor blackColor() { return UIColor(QColor(Qt::black)); }
    static UIColor colorWithWhite(double white, double alpha) { return UIColor(white, alpha); }
    static UIColor colorWithRed(double red, double green, double blue, double alpha)
    {
        return UIColor(red, green, blue, alpha);
    }

    // The wrapped colour.
    const QColor& NSColor() const { return color_; }

private:
    QColor color_;
};
