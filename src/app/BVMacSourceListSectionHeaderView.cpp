#include "app/BVMacSourceListSectionHeaderView.h"

#include "app/BVMacNamedColor.h"
#include "platform/Font.h"

BVMacSourceListSectionHeaderView::BVMacSourceListSectionHeaderView(const QRectF& frame)
    : BVMacSectionHeaderView(frame)
{
    setBackgroundColor(BVMacNamedColor(QStringLiteral("SourceListBackground")));
    setTextColor(BVMacNamedColor(QStringLiteral("SourceListSectionHeaderTitle")));
    labelView()->setFont(platform::Font::boldSystemFont(11));
    applyLayout();
}

void BVMacSourceListSectionHeaderView::applyLayout()
{
    labelView()->setFrame(QRectF(6, 6, frame().width() - 12, 20));
}
