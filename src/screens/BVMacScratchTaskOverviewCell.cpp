/*
 * Turns the project task row into a plain note by giving it fixed paper colours and hiding further
 * fields. The constructor sets the flags and then the colours, while the accessory rectangle is
 * constant.
 */
#include "screens/BVMacScratchTaskOverviewCell.h"

#include "toolkit/BVMacColor.h"
#include "toolkit/BVMacTextChoiceField.h"
#include "toolkit/BVMacTextField.h"

BVMacScratchTaskOverviewCell::BVMacScratchTaskOverviewCell(const BVIndexPath& path,
                                                           bool statusAccessoryShown, bool,
                                                           bool viewSmallCategoryIcons)
    : BVMacProjectTaskOverviewCell(path, statusAccessoryShown, false, viewSmallCategoryIcons)
{
    // While the base constructors run, virtual calls do not reach this class, so its own flags
    // have to be applied here.
    BVMacScratchTaskOverviewCell::applyKindFlags();
    const QColor paper = BVMacColorNamed(QStringLiteral("TasksScratchCellBackground"));
    const QColor pencil(143, 135, 123);
    setBackgroundColor(paper);
    setSelectedBackgroundColor(QColor(244, 242, 222));
    setSelected(false);
    setInsertSubjectBackgroundColor(paper);
    setInsertSubjectBorderColor(QColor(169, 162, 149));
    titleView()->setPlaceholderColor(pencil);
    titleView()->setTextColor(QColor(83, 71, 65));
    descriptionView()->setTextColor(pencil);
}

QRectF BVMacScratchTaskOverviewCell::rectForAccessoryViewWithCellWidth(double)
{
    return QRectF(13, 10, 24, 24);
}

void BVMacScratchTaskOverviewCell::applyKindFlags()
{
    // The base call comes first and keeps the notes line visible; the flags below only hide more.
    BVMacProjectTaskOverviewCell::applyKindFlags();
    hideProjectChoiceView_ = true;
    hideCategoryChoiceView_ = true;
    hideFlagView_ = true;
    hideDueView_ = true;
    hidePriorityView_ = true;
    hideAssignedToNameView_ = true;
}
