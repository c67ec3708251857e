// Printer: the printer as the application sees it. The printing library (and Qt's print support
// with it) is a module of its own, opened on the first print, so that a start that never prints
// does not load it; this header is all the two share.
#pragma once

#include <QString>

#include <functional>

class QPagedPaintDevice;
class QWidget;

namespace platform {

class Printer {
public:
    virtual ~Printer() = default;

    // The pages are drawn here; owned by the printer. Its page layout is the printer's.
    virtual QPagedPaintDevice* device() = 0;
    // The job's name, and the name the print dialog proposes for a PDF file.
    virtual void setDocName(const QString& name) = 0;
    // Prints into this PDF file from here on, in place of a printer of the system.
    virtual void setOutputFileName(const QString& path) = 0;
    // Opens the print dialog, window-modal over `parent`'s window (application-modal without
    // one), and returns at once; `done` hears whether the user chose to print. The dialog deletes
    // itself when it closes.
    virtual void askWithDialog(QWidget* parent, std::function<void(bool)> done) = 0;
};

// The module's one entry point: a new printer set up with the screen's resolution and the full
// page off, owned by the caller.
using MakePrinterFunction = Printer* (*)();
inline constexpr char makePrinterSymbol[] = "brivantaMakePrinter";

} // namespace platform
