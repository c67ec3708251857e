// BVMacOrganizeTitleBar: the Organize board's tall title bar: the title and the project filter
// at the top, and one caption above each of the five columns.
#pragma once

#include "screens/BVMacTitleBar.h"

#include <QList>
#include <QStringList>

class BVMacOrganizeTitleBar : public BVMacTitleBar {
    Q_OBJECT

public:
    explicit BVMacOrganizeTitleBar(const QRectF& frame = QRectF());

    // The board's column width; 0 until the board is laid out.
    double sectionWidth() const { return sectionWidth_; }
    void setSectionWidth(double width) { sectionWidth_ = width; }
    // Shown only when exactly five are given.
    const QStringList& sectionTitles() const { return sectionTitles_; }
    void setSectionTitles(const QStringList& titles) { sectionTitles_ = titles; }
    const QList<platform::TextField*>& sectionTitleViews() const { return sectionTitleViews_; }

    void applyLayout() override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

private:
    QList<platform::TextField*> sectionTitleViews_;
    double sectionWidth_ = 0;
    QStringList sectionTitles_;
};
