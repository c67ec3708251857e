/*
 * Lays the header out from the right edge inwards: each caption that is switched on takes its
 * column off a running x, and the title gets what remains. Both captions exist from construction
 * on, because applyLayout touches them whatever the flags say. The flags and the rule's colour are
 * read only when layout or drawing next runs.
 */
#include "screens/BVMacTasksOverviewHeaderView.h"

#include "platform/Font.h"
#include "platform/StandardColors.h"
#include "toolkit/BVMacColor.h"
#include "values/EXLocalizable.h"

#include <QPainter>

namespace {

platform::TextField*
createCaption(const QColor& color, platform::TextField::Alignment alignment, const QString& key)
{
    auto* caption = new platform::TextField();
    caption->setFont(platform::Font::systemFont(12));
    caption->setBackgroundColor(platform::StandardColors::clear());
    caption->setDrawsBackground(false);
    caption->setBordered(false);
    caption->setTextColor(color);
    caption->setEditable(false);
    caption->setSelectable(false);
    caption->setAlignment(alignment);
    caption->setStringValue(EXLocalizable::localize(key).toUpper());
    return caption;
}

} // namespace

BVMacTasksOverviewHeaderView::BVMacTasksOverviewHeaderView(const QRectF& frame)
    : BVMacSectionHeaderView(frame)
{
    setBackgroundColor(BVMacColorNamed(QStringLiteral("TasksHeaderBackgroundLight")));
    setBackgroundAlternativeColor(QColor());
    setTextColor(BVMacColorNamed(QStringLiteral("TasksHeaderTitle")));
    setBorderColor(BVMacColorNamed(QStringLiteral("TasksHeaderBorderDark")));
    setBorderAlternativeColor(BVMacColorNamed(QStringLiteral("TasksHeaderBorderLight")));
    accessoryLineColor_ = BVMacColorNamed(QStringLiteral("TasksAccessoryLine"));
    labelView()->setFont(platform::Font::systemFont(12));
    // The captions take textColor() once, here, so setTextColor has to come first; nothing in this
    // class passes a later change on to them.
    dueLabelView_
        = createCaption(textColor(), platform::TextField::Alignment::Left, QStringLiteral("DueBy"));
    priorityLabelView_ = createCaption(textColor(), platform::TextField::Alignment::Center,
                                       QStringLiteral("Priority"));
    addSubview(dueLabelView_);
    addSubview(priorityLabelView_);
    // Has to follow the creation of both captions, which the layout dereferences even when they
    // are hidden.
    applyLayout();
}

void BVMacTasksOverviewHeaderView::applyLayout()
{
    BVMacSectionHeaderView::applyLayout();
    const double width = frame().width();
    const double height = frame().height();
    // At width 600, x starts at 568. With both captions on, priority covers 488 to 568, due covers
    // 388 to 468 and the title runs from 64 to 388. With both off, the title runs to 568.
    double x = width - 12 - 20;
    if (showPriorityHeader_) {
        x -= 80;
        priorityLabelView_->setFrame(QRectF(x, 4, 80, height - 6));
    }
    priorityLabelView_->setHidden(!showPriorityHeader_);
    if (showDueHeader_) {
        // The caption is 80 wide but takes 100, which leaves a gap of 20 before whatever lies to
        // its right.
        dueLabelView_->setFrame(QRectF(x - 100, 4, 80, height - 6));
        x -= 100;
    }
    dueLabelView_->setHidden(!showDueHeader_);
    labelView()->setFrame(QRectF(64, 4, x - 64, height - 6));
}

void BVMacTasksOverviewHeaderView::drawRect(QPainter& painter, const QRectF&)
{
    if (!accessoryLineColor_.isValid() || accessoryLineOffset_ < 0)
        return;
    const QSizeF size = frame().size();
    painter.fillRect(QRectF(65, size.height() - 1, size.width() - 65, 1), accessoryLineColor_);
}
