// BVMacSourceListSectionHeaderView: a tool group's title in the sidebar, drawn without a
// background of its own so the sidebar's colour shows through.
#pragma once

#include "toolkit/BVMacSectionHeaderView.h"

class BVMacSourceListSectionHeaderView : public BVMacSectionHeaderView {
public:
    explicit BVMacSourceListSectionHeaderView(const QRectF& frame = QRectF());

    double rowHeightForContentWidth(double) const { return 25; }
    // The title at (6, 6), the width less 12, 20 high.
    void applyLayout() override;
    void drawRect(QPainter&, const QRectF&) override { }
};
