// Printing a view page by page: the page breaks come from the view, the drawing from the
// view's own paint code, rendered into the printer's painter.
#include "platform/PrintOperation.h"

#include "platform/PrintInfo.h"
#include "platform/Printer.h"
#include "platform/View.h"

#include <QPainter>
#include <QPicture>
#include <QPagedPaintDevice>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

bool printing = false;

} // namespace

PrintOperation::PrintOperation(View* view, QPagedPaintDevice* printer)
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
    const double pixelsPerPoint = printer_->logicalDpiY() / 72.0;
    printing = true;
    for (qsizetype i = 0; i < pageRects_.size(); ++i) {
        if (i > 0)
            printer_->newPage();
        const QRectF& page = pageRects_.at(i);
        painter.save();
        painter.scale(pixelsPerPoint * scale, pixelsPerPoint * scale);
        if (horizontallyCentered_)
            painter.translate(std::max(0.0, (paper.width() / scale - page.width()) / 2), 0);
        const int top = int(std::floor(page.top()));
        const QRect source(0, top, int(std::ceil(page.width())),
                           int(std::ceil(page.bottom())) - top);
        painter.setClipRect(QRectF(0, 0, page.width(), page.height()));
        // Qt renders widgets for a printer through a bitmap, which would print every text as
        // an image; recorded into a picture first, the drawing reaches the page as drawing
        // (real text a reader can search and copy).
        QPicture picture;
        QPainter recorder(&picture);
        view_->render(&recorder, QPoint(0, 0), QRegion(source),
                      QWidget::DrawChildren | QWidget::DrawWindowBackground);
        recorder.end();
        painter.drawPicture(QPointF(0, 0), picture);
        painter.restore();
    }
    printing = false;
    return painter.end();
}

void PrintOperation::printView(std::unique_ptr<View> view, QWidget* parent,
                               std::function<void(bool)> done)
{
    Printer* printer = view ? PrintInfo::sharedPrinter() : nullptr;
    if (!printer) {
        if (done)
            done(false);
        return;
    }
    const auto run = [done](View* printed) {
        Printer* printer = PrintInfo::sharedPrinter();
        PrintOperation operation(printed, printer ? printer->device() : nullptr);
        operation.setHorizontallyCentered(true);
        const bool ok = operation.runOperation();
        if (done)
            done(ok);
    };
    if (!PrintInfo::showsPrintPanel()) {
        run(view.get());
        return;
    }
    // The dialog keeps the view until it closes, one way or the other.
    std::shared_ptr<View> kept(view.release());
    printer->askWithDialog(parent, [kept, run, done](bool accepted) {
        if (accepted)
            run(kept.get());
        else if (done)
            done(false);
    });
}

} // namespace platform
