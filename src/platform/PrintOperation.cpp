// Printing a view page by page: the page breaks come from the view, the drawing from the
// view's own paint code, rendered into the printer's painter.
#include "platform/PrintOperation.h"

#include "platform/PrintInfo.h"
#include "platform/View.h"

#include <QPainter>
#include <QPicture>
#include <QPrintDialog>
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
    const auto run = [done](View* printed) {
        PrintOperation operation(printed, &PrintInfo::sharedPrinter());
        operation.setHorizontallyCentered(true);
        const bool ok = operation.runOperation();
        if (done)
            done(ok);
    };
    if (!view) {
        if (done)
            done(false);
        return;
    }
    if (!PrintInfo::showsPrintPanel()) {
        run(view.get());
        return;
    }
    auto* dialog = new QPrintDialog(&PrintInfo::sharedPrinter(), parent ? parent->window() : nullptr);
    dialog->setObjectName(QStringLiteral("printDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // The dialog keeps the view until it closes, one way or the other.
    std::shared_ptr<View> kept(view.release());
    QObject::connect(dialog, &QDialog::finished, dialog, [kept, run, done](int result) {
        if (result == QDialog::Accepted)
            run(kept.get());
        else if (done)
            done(false);
    });
    dialog->open();
}

} // namespace platform
