// BVMacColor: a named colour that can be drawn: the registry's colour value with its QColor.
#pragma once

#include "values/BVColor.h"

#include <QColor>

#include <memory>

class BVMacColor : public BVColor {
public:
    // A null identifier makes an anonymous colour.
    BVMacColor(const QString& identifier, const QColor& macColor)
        : BVColor(identifier)
        , macColor_(macColor)
    {
    }

    // A new anonymous colour, registered nowhere.
    static std::shared_ptr<BVMacColor> colorWithMacColor(const QColor& color)
    {
        return std::make_shared<BVMacColor>(QString(), color);
    }

    const QColor& macColor() const { return macColor_; }

private:
    const QColor macColor_;
};

// The drawable colour registered under `identifier` in the shared registry; an invalid colour
// (which draws nothing) when no registry is installed or nothing is registered under it.
QColor BVMacColorNamed(const QString& identifier);
