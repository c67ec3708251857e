// PrintOperation: prints a view on the pages of a QPrinter. The view is scaled to the page's
// width when wider; a view that does not know its pages itself is asked, page after page, where
// each may end (View::adjustPageHeightNew), so that nothing is cut in two. While the pages are
// drawn, isDrawingToScreen answers false.
#pragma once

#include <QList>
#include <QRectF>

class QPrinter;

namespace platform {

class View;

class PrintOperation {
public:
    // Neither is owned; both must outlive the operation. The caller sets the printer up (its
    // page, margins, output file).
    PrintOperation(View* view, QPrinter* printer);

    // The share of a page's height that a view may push to the next page: 0.2.
    double heightAdjustLimit() const { return heightAdjustLimit_; }
    void setHeightAdjustLimit(double fraction) { heightAdjustLimit_ = fraction; }

    // Lays the pages out and prints them; false when the printer cannot be painted on or the
    // view is empty.
    bool runOperation();
    // The part of the view each page printed, in the view's coordinates, top to bottom.
    const QList<QRectF>& pageRects() const { return pageRects_; }

    // False while a print operation draws its view.
    static bool isDrawingToScreen();

private:
    void paginate(double pageHeight);

    View* view_;
    QPrinter* printer_;
    double heightAdjustLimit_ = 0.2;
    QList<QRectF> pageRects_;
};

} // namespace platform
