// Rows are measured and placed with the same row heights, so that a section given exactly its
// sectionHeight places its last row exactly above its bottom inset.
#include "toolkit/BVMacSectionView.h"

#include "platform/StandardColors.h"

#include <cmath>

namespace {

constexpr double StandardRowHeight = 22;

double heightOf(const BVMacDetailField* row)
{
    const double height = row->rowHeight();
    return height == 0 ? StandardRowHeight : height;
}

} // namespace

BVMacSectionView::BVMacSectionView(const QRectF& frame, bool showsSeparator)
    : platform::View(frame)
    , showsSeparator_(showsSeparator)
{
    // Created and added even when hidden: fieldRows() finds the rows by the separator's place
    // among the subviews.
    separator_ = new BVMacBackgroundView();
    separator_->setBackgroundColor(platform::StandardColors::white(192.0 / 255.0, 1.0));
    separator_->setHidden(!showsSeparator);
    addSubview(separator_);
}

QList<BVMacDetailField*> BVMacSectionView::fieldRows() const
{
    QList<BVMacDetailField*> rows;
    const QList<platform::View*>& views = subviews();
    for (qsizetype i = views.indexOf(separator_) + 1; i < views.size(); ++i) {
        if (auto* row = dynamic_cast<BVMacDetailField*>(views.at(i)))
            rows.append(row);
    }
    return rows;
}

double BVMacSectionView::sectionHeight() const
{
    // With the default insets and gap, three rows of 22 need 66 + 2 × 6 + 10 + 10 = 98, or 99 with
    // the separator. No gap follows the last row.
    double height = showsSeparator_ ? 1 : 0;
    const QList<BVMacDetailField*> rows = fieldRows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        height += heightOf(rows.at(i));
        if (i + 1 < rows.size())
            height += gap_;
    }
    return height + top_ + bottom_;
}

int64_t BVMacSectionView::flexibleFieldCount() const
{
    int64_t count = 0;
    for (const BVMacDetailField* row : fieldRows()) {
        if (row->flexibleHeight())
            ++count;
    }
    return count;
}

void BVMacSectionView::setFrame(const QRectF& frame, double flexibleHeight)
{
    platform::View::setFrame(frame);
    const int64_t flexibleCount = flexibleFieldCount();
    const double width = bounds().width();
    double y = 0;
    if (showsSeparator_) {
        separator_->setFrame(QRectF(0, 0, width, 1));
        y = 1;
    }
    y += top_;
    const QList<BVMacDetailField*> rows = fieldRows();
    // Without rows only the frame and the separator are set.
    if (rows.isEmpty())
        return;
    // Whole shares keep the row edges off fractions. A spare 100 over three flexible rows gives
    // shares of 33: the first two take 33 each, left falls from 100 to 34, and the third takes
    // those 34. Without the last row taking left, the one point over would stay empty at the
    // bottom.
    const double share = flexibleCount > 0 ? std::trunc(flexibleHeight / double(flexibleCount)) : 0;
    double left = flexibleHeight;
    int64_t seen = 0;
    for (BVMacDetailField* row : rows) {
        double height = heightOf(row);
        if (row->flexibleHeight()) {
            ++seen;
            // Counted against flexibleFieldCount(), which walks the same fieldRows(), so exactly
            // one row meets this test.
            if (seen == flexibleCount) {
                height += left;
            } else {
                height += share;
                left -= share;
            }
        }
        row->setFrame(QRectF(0, y, width, height));
        y += height + gap_;
    }
}
