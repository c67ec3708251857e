// PrintInfo: the application's one set of print settings (paper, margins, scaling), kept for the
// process in one printer so that what the user chose in the print dialog holds for the next
// printout. The printer comes from the printing module (Modules), opened on first use. Main
// thread only.
#pragma once

#include <QString>

namespace platform {

class Printer;

class PrintInfo {
public:
    // The shared printer, made on first use: the locale's paper, margins of 72 points at the
    // sides and 90 at top and bottom, scaling 1. Lives until the process ends. Null when the
    // printing module cannot be opened (the application then cannot print).
    static Printer* sharedPrinter();
    // Width of the paper and the side margins, in points (A4's and the default margins when
    // there is no printer).
    static double paperWidth();
    static double leftMargin();
    static double rightMargin();
    // 1.0 unless changed.
    static double scalingFactor();
    static void setScalingFactor(double factor);
    // The shared printer's job name; nothing without a printer.
    static void setDocName(const QString& name);

    // Whether print() asks the user first with the print dialog (the default). Tests switch it
    // off and print straight into the shared printer (a PDF file they chose).
    static bool showsPrintPanel();
    static void setShowsPrintPanel(bool flag);
    // Test-only: the next sharedPrinter() starts from the defaults again.
    static void reset();
};

} // namespace platform
