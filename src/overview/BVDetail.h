// BVDetail: what a form model may ask of the form view showing it (the detail editor of a
// sheet or panel): close, re-read fields, focus, an error sheet, a field to anchor a popover
// at, and its window.
#pragma once

#include <QObject>
#include <QRectF>
#include <QString>

#include <cstdint>

class BVOverviewController;

class BVDetail {
public:
    virtual ~BVDetail() = default;

    // Ends the form; its host (sheet or panel) closes.
    virtual void close() = 0;
    // The controller of the overview that opened the form; null when none.
    virtual BVOverviewController* overviewController() const = 0;
    // Re-reads the value and editability of every field.
    virtual void reloadData() = 0;
    // Re-reads the value and editability of one field (label, editor and choices stay).
    virtual void reloadDataForField(int64_t field, int64_t section) = 0;
    // Focuses the form's first field.
    virtual void setDefaultFirstResponder() = 0;
    // An error sheet on the form's window; the form stays open.
    virtual void showErrorSheetWithTitle(const QString& title, const QString& description,
                                         const QString& defaultButton) = 0;
    // The view of the field, for anchoring a popover; null when the form has none there.
    virtual QObject* fieldAtIndex(int64_t field, int64_t section) = 0;
    // The frame of the field's value control in the field's coordinates; empty when none.
    virtual QRectF valueViewFrameOfField(int64_t field, int64_t section) = 0;
    // The window the form is in, which alerts about the form take as their parent (a widget
    // of the platform layer); null while the form is in none.
    virtual QObject* window() const { return nullptr; }
    // Whether the person works in the form now (its window has the keyboard).
    virtual bool takesInput() const { return false; }
};
