// BVMacBitmaskChooser: a grid of toggle cells, one per bit of an integer mask (the weekdays,
// days of the month or months of a custom repeat rule); a click toggles the cell pressed.
#pragma once

#include "platform/View.h"

#include <QStringList>

#include <cstdint>

class BVMacBitmaskChooser : public platform::View {
    Q_OBJECT

public:
    // 31 bits in one row of 31 columns, no labels, value 0, nothing pressed.
    explicit BVMacBitmaskChooser(const QRectF& frame = QRectF());

    // Clamped to 1..31; the rows follow.
    int64_t numberOfBits() const { return numberOfBits_; }
    void setNumberOfBits(int64_t bits);
    // At least 1; the rows follow.
    int64_t numberOfColumns() const { return numberOfColumns_; }
    void setNumberOfColumns(int64_t columns);
    // ceil(bits / columns).
    int64_t numberOfRows() const { return numberOfRows_; }
    // Cell i shows entry i; without labels (or past their end) it shows its number i.
    const QStringList& bitLabels() const { return bitLabels_; }
    void setBitLabels(const QStringList& labels);

    // Bit i is cell i. Only bits 0..30 are kept (a stray higher bit from elsewhere is dropped,
    // never widened into every cell); a negative value is 0.
    int64_t bitmaskValue() const { return bitmaskValue_; }
    void setBitmaskValue(int64_t value);

    // The grid's geometry, made by setFrameSize: the side of a cell and the grid's top-left
    // corner in the bounds. One point below the grid stays free for its bottom line.
    int64_t cellSize() const { return cellSize_; }
    double left() const { return left_; }
    double top() const { return top_; }
    // The cell pressed and not yet released; -1 when none.
    int64_t selectedCell() const { return selectedCell_; }

    // The cell at column c of row r (row-major from the top left); -1 outside the grid or past
    // the last bit.
    int64_t cellForColumn(int64_t column, int64_t row) const;
    // The cell drawn under a point of the bounds; -1 for a point outside every drawn cell.
    int64_t cellForPosition(const QPointF& point) const;
    // The width of a grid of whole cells for a height: nearest(h / rows) × columns.
    double preferredWidthForHeight(double height) const;

    void setFrameSize(const QSizeF& size) override;
    // A press notes the cell under it; the release toggles that cell's bit when it happens over
    // a cell of the grid. The grid sends no action: its owner reads the value.
    void mouseDown(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

private:
    void updateRows();
    void layOutGrid();

    int64_t numberOfBits_ = 31;
    int64_t numberOfColumns_ = 31;
    int64_t numberOfRows_ = 1;
    int64_t cellSize_ = 0;
    double left_ = 0;
    double top_ = 0;
    QStringList bitLabels_;
    int64_t selectedCell_ = -1;
    int64_t bitmaskValue_ = 0;
};
