/*
 * Shows titles as a column of radio buttons and turns clicks and arrow keys into a selection. Both
 * inputs end in choose(), which selects and then sends the action, while selectCellAtRow() alone
 * changes the selection silently. Hit testing and drawing share the geometry of cellSize(), so
 * rows are hit where they are drawn.
 */
#include "platform/RadioMatrix.h"

#include "platform/Font.h"
#include "platform/KeyMap.h"
#include "platform/StandardColors.h"
#include "platform/Window.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

#include <cmath>

namespace platform {

namespace {
constexpr double IndicatorSize = 14;
constexpr double TitleOffset = IndicatorSize + 6;
} // namespace

RadioMatrix::RadioMatrix(const QRectF& frame)
    : View(frame)
    , font_(Font::systemFont(13))
{
}

void RadioMatrix::setCellTitles(const QStringList& titles)
{
    titles_ = titles;
    // The old index could point past the new titles or at an unrelated one.
    selectedRow_ = -1;
    setNeedsDisplay();
}

void RadioMatrix::setPrototypeTitle(const QString& title)
{
    if (prototypeTitle_ == title)
        return;
    prototypeTitle_ = title;
    setNeedsDisplay();
}

QSizeF RadioMatrix::cellSize() const
{
    const double width
        = std::ceil(TitleOffset + QFontMetricsF(font_).horizontalAdvance(prototypeTitle_));
    const double height = titles_.isEmpty() ? 0 : bounds().height() / double(titles_.size());
    return QSizeF(width, height);
}

int64_t RadioMatrix::rowAtPoint(const QPointF& point) const
{
    const QSizeF cell = cellSize();
    // Without rows the height is 0, and this return avoids dividing by it. The width limit comes
    // from the prototype title, so a click on the part of a longer title beyond it misses.
    if (cell.height() <= 0 || point.x() < 0 || point.x() >= cell.width() || point.y() < 0)
        return -1;
    const auto row = int64_t(std::floor(point.y() / cell.height()));
    // With three rows in 60 points, y = 45 gives row 2, while y = 60 gives 3 and so -1.
    return row < numberOfRows() ? row : -1;
}

void RadioMatrix::selectCellAtRow(int64_t row)
{
    selectedRow_ = row >= 0 && row < numberOfRows() ? row : -1;
    setNeedsDisplay();
}

void RadioMatrix::setFont(const QFont& font)
{
    if (font_ == font)
        return;
    font_ = font;
    setNeedsDisplay();
}

void RadioMatrix::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    setNeedsDisplay();
}

bool RadioMatrix::canBecomeKeyView() const
{
    return enabled_ && View::canBecomeKeyView();
}

void RadioMatrix::choose(int64_t row)
{
    // Selecting first lets the action's receiver read the new row from selectedRow().
    selectCellAtRow(row);
    sendAction(action_, target_, this);
}

void RadioMatrix::mouseDown(const Event& event)
{
    if (!enabled_)
        return;
    // Focus moves here even when the click then misses every cell.
    if (Window* w = window())
        w->makeFirstResponder(this);
    const int64_t row = rowAtPoint(convertPointFromView(event.locationInWindow(), nullptr));
    // A click on the row already selected sends the action again, unlike an arrow key that changes
    // nothing.
    if (row >= 0)
        choose(row);
}

void RadioMatrix::keyDown(const Event& event)
{
    const bool up = event.keyCode() == KeyCode::UpArrow;
    const bool down = event.keyCode() == KeyCode::DownArrow;
    // The empty check also protects the clamp below, whose upper bound would be -1, under its
    // lower bound.
    if (!enabled_ || (!up && !down) || titles_.isEmpty()) {
        View::keyDown(event);
        return;
    }
    // With no selection either arrow picks row 0. At the ends the clamp returns the current row,
    // so Down on the last row sends nothing.
    int64_t row = selectedRow_ < 0 ? 0 : selectedRow_ + (down ? 1 : -1);
    row = std::clamp<int64_t>(row, 0, numberOfRows() - 1);
    if (row != selectedRow_)
        choose(row);
}

void RadioMatrix::drawRect(QPainter& painter, const QRectF&)
{
    const QSizeF cell = cellSize();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font_);
    const QColor ink = enabled_ ? StandardColors::black() : StandardColors::gray();
    for (int64_t row = 0; row < numberOfRows(); ++row) {
        const double top = row * cell.height();
        // Centres the circle in its row: in a cell 20 high it starts 3.5 below the top and is 13
        // across.
        const QRectF dot(1.5, top + (cell.height() - IndicatorSize) / 2 + 0.5, IndicatorSize - 1,
                         IndicatorSize - 1);
        painter.setPen(QPen(StandardColors::controlBorder(), 1));
        painter.setBrush(QColor(252, 252, 252));
        painter.drawEllipse(dot);
        if (row == selectedRow_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            painter.drawEllipse(dot.center(), 3, 3);
        }
        painter.setPen(ink);
        // The text may run to the right edge of the bounds, past the cell's width.
        painter.drawText(QRectF(TitleOffset, top, bounds().width() - TitleOffset, cell.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, titles_.at(row));
    }
    painter.restore();
}

} // namespace platform
