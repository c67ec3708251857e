// Printing a view page by page: the page breaks come from the view, the drawing from the
// view's own paint code, rendered into the printer's painter.
#include "platform/PrintOperation.h"

#include "platform/View.h"

#include <QPainter>
#include <QPrinter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

bool printing = false;

} // namespace

PrintOperation::PrintOperation(View* view, QPrinter* printer)
    : view_(view)
    , printer_(printer)
{
}

bool PrintOperation::isDrawingToScreen()
{
    return !printing;
}

void PrintOperation::paginate(double pageHeight)
{
    pageRects_.clear();
    const double width = view_->bounds().width();
    const double height = view_->bounds().height();
    PageRange range;
    const bool known = view_->knowsPageRange(&range);
    double top = 0;
    while (top < height) {
        const double bottom = std::min(top + pageHeight, height);
        double newBottom = bottom;
        if (!known && bottom < height) {
            const double limit = bottom - pageHeight * heightAdjustLimit_;
            view_->adjustPageHeightNew(&newBottom, top, bottom, limit);
            newBottom = std::clamp(newBottom, limit, bottom);
        }
        // A page always makes progress, whatever the view answers.
        if (newBottom <= top)
            newBottom = bottom;
        pageRects_.append(QRectF(0, top, width, newBottom - top));
        top = newBottom;
    }
}

bool PrintOperation::runOperation()
{
    if (!view_ || !printer_ || view_->bounds().isEmpty())
        return false;
    // Points of the page: 1 point is 1 logical pixel of the view.
    const QRectF paper = printer_->pageLayout().paintRect(QPageLayout::Point);
    const double scale = std::min(1.0, paper.width() / view_->bounds().width());
    paginate(paper.height() / scale);

    QPainter painter;
    if (!painter.begin(printer_))
        return false;
    const double pixelsPerPoint = printer_->resolution() / 72.0;
    printing = true;
    for (qsizetype i = 0; i < pageRects_.size(); ++i) {
        if (i > 0)
            printer_->newPage();
        const QRectF& page = pageRects_.at(i);
        painter.save();
        painter.scale(pixelsPerPoint * scale, pixelsPerPoint * scale);
        const int top = int(std::floor(page.top()));
        const QRect source(0, top, int(std::ceil(page.width())),
                           int(std::ceil(page.bottom())) - top);
        painter.setClipRect(QRectF(0, 0, page.width(), page.height()));
        view_->render(&painter, QPoint(0, 0), QRegion(source),
                      QWidget::DrawChildren | QWidget::DrawWindowBackground);
        painter.restore();
    }
    printing = false;
    return painter.end();
}

} // namespace platform
