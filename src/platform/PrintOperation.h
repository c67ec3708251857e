// PrintOperation: prints a view on the pages of a printer (any paged device). The view is scaled to the page's
// width when wider; a view that does not know its pages itself is asked, page after page, where
// each may end (View::adjustPageHeightNew), so that nothing is cut in two. While the pages are
// drawn, isDrawingToScreen answers false.
#pragma once

#include <QList>
#include <QRectF>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QWidget;

namespace platform {

class View;

class PrintOperation {
public:
    // Neither is owned; both must outlive the operation. The caller sets the printer up (its
    // page, margins, output file).
    PrintOperation(View* view, QPagedPaintDevice* printer);

    // The share of a page's height that a view may push to the next page: 0.2.
    double heightAdjustLimit() const { return heightAdjustLimit_; }
    void setHeightAdjustLimit(double fraction) { heightAdjustLimit_ = fraction; }

    // Whether a view narrower than the page stands in the middle of it (false: at the left).
    bool isHorizontallyCentered() const { return horizontallyCentered_; }
    void setHorizontallyCentered(bool flag) { horizontallyCentered_ = flag; }

    // Lays the pages out and prints them; false when the printer cannot be painted on or the
    // view is empty.
    bool runOperation();
    // The part of the view each page printed, in the view's coordinates, top to bottom.
    const QList<QRectF>& pageRects() const { return pageRects_; }

    // False while a print operation draws its view.
    static bool isDrawingToScreen();

    // Prints the view (owned from here on) into the shared printer (PrintInfo), fitted to the
    // page width and centred: when the print panel is on, the print dialog asks first, as a
    // sheet over `parent`'s window, and a cancelled dialog prints nothing. Returns at once; `done`
    // (may be empty) hears whether pages were printed (never without a printer), and the view
    // goes afterwards.
    static void printView(std::unique_ptr<View> view, QWidget* parent,
                          std::function<void(bool)> done = {});

private:
    void paginate(double pageHeight);

    View* view_;
    QPagedPaintDevice* printer_;
    double heightAdjustLimit_ = 0.2;
    bool horizontallyCentered_ = false;
    QList<QRectF> pageRects_;
};

} // namespace platform
