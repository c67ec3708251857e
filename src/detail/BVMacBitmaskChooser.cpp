/*
 * Draws an integer mask as a grid of square cells and lets the mouse flip its bits. Changes to the
 * bit count, column count or frame all pass through layOutGrid(), which derives the cell side and
 * the grid's corner; drawing and hit testing both read these, so what is drawn and what is clicked
 * agree. A press only remembers a cell in selectedCell_; the release changes the mask and forgets
 * the cell.
 */
#include "detail/BVMacBitmaskChooser.h"

#include "platform/Font.h"
#include "platform/StandardColors.h"
#include "values/EXBitmaskFactory.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kMaximumBits = 31;
constexpr int64_t kKeptBits = (int64_t(1) << kMaximumBits) - 1; // bits 0..30

QColor grey(int level)
{
    return QColor(level, level, level);
}

} // namespace

BVMacBitmaskChooser::BVMacBitmaskChooser(const QRectF& frame)
    : platform::View(frame)
{
    // During the base constructor a virtual call can't reach this class's setFrameSize(), so the
    // first layout is made here.
    layOutGrid();
}

void BVMacBitmaskChooser::setNumberOfBits(int64_t bits)
{
    // At least one bit and one column keep the row count at 1 or more, and the divisions in
    // layOutGrid() away from zero.
    numberOfBits_ = std::clamp<int64_t>(bits, 1, kMaximumBits);
    updateRows();
}

void BVMacBitmaskChooser::setNumberOfColumns(int64_t columns)
{
    numberOfColumns_ = std::max<int64_t>(columns, 1);
    updateRows();
}

void BVMacBitmaskChooser::updateRows()
{
    // Rounds up: 31 bits in 7 columns give (31 + 6) / 7 = 5 rows, the last with 3 bits.
    numberOfRows_ = (numberOfBits_ + numberOfColumns_ - 1) / numberOfColumns_;
    layOutGrid();
    setNeedsDisplay();
}

void BVMacBitmaskChooser::setBitLabels(const QStringList& labels)
{
    if (bitLabels_ == labels)
        return;
    bitLabels_ = labels;
    setNeedsDisplay();
}

void BVMacBitmaskChooser::setBitmaskValue(int64_t value)
{
    const int64_t kept = value < 0 ? 0 : value & kKeptBits;
    if (kept == bitmaskValue_)
        return;
    bitmaskValue_ = kept;
    setNeedsDisplay();
}

void BVMacBitmaskChooser::setFrameSize(const QSizeF& size)
{
    platform::View::setFrameSize(size);
    layOutGrid();
}

void BVMacBitmaskChooser::layOutGrid()
{
    const QSizeF size = frame().size();
    const double byWidth = std::floor(size.width() / double(numberOfColumns_));
    const double byHeight = std::floor((size.height() - 1) / double(numberOfRows_));
    // The largest whole side that fits both ways: 31 columns and 1 row in 320 × 20 give min(10,
    // 19) = 10, then left 5 and top 5. An empty frame gives 0, not -1.
    cellSize_ = std::max<int64_t>(0, int64_t(std::min(byWidth, byHeight)));
    left_ = std::round((size.width() - double(cellSize_ * numberOfColumns_)) / 2);
    top_ = std::round((size.height() - double(numberOfRows_ * cellSize_)) / 2);
}

double BVMacBitmaskChooser::preferredWidthForHeight(double height) const
{
    return std::round(height / double(numberOfRows_)) * double(numberOfColumns_);
}

int64_t BVMacBitmaskChooser::cellForColumn(int64_t column, int64_t row) const
{
    // Without the column check, column 7 of row 0 in a grid of 7 columns would pass for the first
    // cell of row 1.
    if (column < 0 || column >= numberOfColumns_ || row < 0 || row >= numberOfRows_)
        return -1;
    const int64_t cell = column + row * numberOfColumns_;
    return cell < numberOfBits_ ? cell : -1;
}

int64_t BVMacBitmaskChooser::cellForPosition(const QPointF& point) const
{
    if (cellSize_ <= 0)
        return -1;
    // Floor, not truncation: a point above or left of the grid is in no cell.
    const double column = std::floor((point.x() - left_) / double(cellSize_));
    const double row = std::floor((point.y() - top_) / double(cellSize_));
    // Converting an infinite or NaN double to an integer is undefined.
    if (!std::isfinite(column) || !std::isfinite(row))
        return -1;
    return cellForColumn(int64_t(column), int64_t(row));
}

void BVMacBitmaskChooser::mouseDown(const platform::Event& event)
{
    const int64_t cell = cellForPosition(convertPointFromView(event.locationInWindow(), nullptr));
    if (cell >= 0) {
        selectedCell_ = cell;
        setNeedsDisplay();
    }
}

void BVMacBitmaskChooser::mouseUp(const platform::Event& event)
{
    const QPointF point = convertPointFromView(event.locationInWindow(), nullptr);
    // The pressed cell is the one toggled; the cell under the release only decides whether the
    // toggle happens, so dragging off the grid abandons it.
    if (bounds().contains(point) && cellForPosition(point) >= 0)
        bitmaskValue_ = EXBitmaskFactory::bitmask(bitmaskValue_, selectedCell_);
    selectedCell_ = -1;
    setNeedsDisplay();
}

void BVMacBitmaskChooser::drawRect(QPainter& painter, const QRectF&)
{
    painter.save();
    const double side = double(cellSize_);
    const QFont font = platform::Font::systemFont(11);
    painter.setFont(font);
    for (int64_t i = 0; i < numberOfRows_ * numberOfColumns_; ++i) {
        const QRectF cell(left_ + double(i % numberOfColumns_) * side,
                          top_ + double(i / numberOfColumns_) * side, side, side);
        const bool isBit = i < numberOfBits_;
        // Groups as isBit && ((value >> i) & 1). isBit comes first because i can pass 63 in a wide
        // grid, too far to shift.
        const bool set = isBit && (bitmaskValue_ >> i) & 1;
        QColor fill = Qt::white;
        QColor edge = grey(242);
        QColor label = grey(34);
        if (set) {
            fill = QColor(27, 120, 203);
            edge = QColor(0, 84, 159);
            label = Qt::white;
        }
        if (i == selectedCell_) {
            fill = platform::StandardColors::gray();
            edge = platform::StandardColors::darkGray();
        }
        painter.fillRect(cell, fill);
        // Right and bottom edges only, so neighbours share one line; the frame drawn after the
        // loop closes the left and top.
        painter.fillRect(QRectF(cell.right() - 1, cell.top(), 1, side), edge);
        painter.fillRect(QRectF(cell.left(), cell.bottom() - 1, side, 1), edge);
        if (!isBit)
            continue;
        const QString text = i < bitLabels_.size() ? bitLabels_.at(int(i)) : QString::number(i);
        painter.setPen(label);
        painter.drawText(cell, Qt::AlignCenter, text);
    }
    const QRectF grid(left_, top_, side * double(numberOfColumns_), side * double(numberOfRows_));
    painter.setPen(grey(213));
    // Inset by half a unit, a one-unit line fills the grid's outermost units instead of straddling
    // its edge.
    painter.drawRect(grid.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.fillRect(QRectF(grid.left(), grid.bottom(), grid.width(), 1), grey(248));
    painter.restore();
}
