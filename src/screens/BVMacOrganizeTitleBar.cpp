// BVMacOrganizeTitleBar: the five captions under the title.
#include "screens/BVMacOrganizeTitleBar.h"

#include "platform/Font.h"
#include "toolkit/BVMacColor.h"

#include <QPainter>

#include <cmath>

// Creates the captions empty, in column order, so that index i is column i; applyLayout() fills in
// text and frames.
BVMacOrganizeTitleBar::BVMacOrganizeTitleBar(const QRectF& frame) : BVMacTitleBar(frame)
{
    for (int i = 0; i < 5; ++i) {
        platform::TextField* label = createLabelViewMultiline(false);
        label->setAlignment(platform::TextField::Alignment::Center);
        label->setTextColor(BVMacColorNamed(QStringLiteral("TasksHeaderTitle")));
        label->setFont(platform::Font::systemFont(12));
        sectionTitleViews_.append(label);
        addSubview(label);
    }
}

void BVMacOrganizeTitleBar::applyLayout()
{
    const double w = frame().width();
    const double h = frame().height();
    // Centred between top() and titleHeight(): with 0 and 50, the 26 high button starts at 12 and
    // the 28 high title at 11.
    filterButton()->setFrame(QRectF(w - right() - 80,
                                    std::round(top() + (titleHeight() - top() - 26) / 2), 80, 26));
    titleView()->setFrame(QRectF(22, std::round(top() + (titleHeight() - top() - 28) / 2),
                                 std::max(0.0, w - right() - 126), 28));
    // Until there is a column width and exactly five titles, the captions keep their last text and
    // frame.
    if (sectionWidth_ > 0 && sectionTitles_.size() == 5) {
        for (int i = 0; i < 5; ++i) {
            platform::TextField* label = sectionTitleViews_[i];
            label->setStringValue(sectionTitles_[i]);
            // With columns 120 wide in a bar 92 high, the third caption starts at (240, 68).
            label->setFrame(QRectF(i * sectionWidth_, h - 24, sectionWidth_, 48));
        }
    }
    setNeedsDisplay();
}

void BVMacOrganizeTitleBar::drawRect(QPainter& painter, const QRectF&)
{
    const QRectF bounds(QPointF(0, 0), frame().size());
    // Fills the whole bar whatever part is dirty, and the base drawing is not called.
    painter.fillRect(bounds, Qt::white);
    // The line takes the bar's last point, y 91 at height 92, and waits for a column width as the
    // captions do.
    if (sectionWidth_ > 0)
        painter.fillRect(QRectF(0, bounds.height() - 1, bounds.width(), 1),
                         BVMacColorNamed(QStringLiteral("TasksAccessoryLine")));
}
