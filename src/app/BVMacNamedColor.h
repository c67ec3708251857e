// BVMacNamedColor: the drawable colour registered under an identifier in the shared colour
// registry; an invalid colour when there is no registry or no such colour.
#pragma once

#include "toolkit/BVMacColor.h"
#include "values/BVColorManager.h"

#include <QColor>
#include <QString>

inline QColor BVMacNamedColor(const QString& identifier)
{
    BVColorManager* colors = BVColorManager::instance();
    if (!colors)
        return QColor();
    const auto color
        = std::dynamic_pointer_cast<BVMacColor>(colors->colorWithIdentifier(identifier));
    return color ? color->macColor() : QColor();
}
