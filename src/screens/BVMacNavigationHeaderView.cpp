/*
 * Gives a section header the pane's colours and its own title insets.
 */
#include "screens/BVMacNavigationHeaderView.h"

#include "toolkit/BVMacColor.h"

BVMacNavigationHeaderView::BVMacNavigationHeaderView(const QRectF& frame)
    : BVMacSectionHeaderView(frame)
{
    setBackgroundColor(BVMacColorNamed(QStringLiteral("ProjectsHeaderBackgroundLight")));
    setBackgroundAlternativeColor(BVMacColorNamed(QStringLiteral("ProjectsHeaderBackgroundDark")));
    setTextColor(BVMacColorNamed(QStringLiteral("ProjectsHeaderTitle")));
    setBorderColor(BVMacColorNamed(QStringLiteral("ProjectsHeaderBorderDark")));
    setBorderAlternativeColor(BVMacColorNamed(QStringLiteral("ProjectsHeaderBorderLight")));
    // Virtual calls made while the base is being constructed don't reach this override, so the
    // title's frame is set from here.
    applyLayout();
}

void BVMacNavigationHeaderView::applyLayout()
{
    BVMacSectionHeaderView::applyLayout();
    const QSizeF size = frame().size();
    // Comes after the base layout so that this frame wins. A 200 by 24 header gives (12, 5, 182,
    // 16).
    labelView()->setFrame(QRectF(12, 5, size.width() - 18, size.height() - 8));
}
