/*
 * Turns components of 0 to 255 into drawable colours for the registry and finds them again by
 * identifier in the shared one.
 */
#include "toolkit/BVMacColorManager.h"

#include "toolkit/BVMacColor.h"

void BVMacColorManager::addColorWithIdentifier(const QString& identifier, int red, int green,
                                               int blue, int alpha)
{
    // Maps 255 to 1.0 and 102 to 0.4.
    const QColor color = QColor::fromRgbF(float(red / 255.0), float(green / 255.0),
                                          float(blue / 255.0), float(alpha / 255.0));
    registerColor(identifier, std::make_shared<BVMacColor>(identifier, color));
}

QColor BVMacColorNamed(const QString& identifier)
{
    const BVColorManager* colors = BVColorManager::instance();
    // The cast yields null for an entry that is not a BVMacColor, which then also ends as the
    // invalid colour.
    auto color = colors ? std::dynamic_pointer_cast<BVMacColor>(
                              colors->colorWithIdentifier(identifier))
                        : nullptr;
    return color ? color->macColor() : QColor();
}
