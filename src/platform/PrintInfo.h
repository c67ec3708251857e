// PrintInfo: the application's one set of print settings (paper, margins, scaling), kept for the
// process in one QPrinter so that what the user chose in the print dialog holds for the next
// printout. Main thread only.
#pragma once

#include <QPointer>

class QPrinter;
class QWidget;

namespace platform {

class View;

class PrintInfo {
public:
    // The shared printer, made on first use: the locale's paper, margins of 72 points at the
    // sides and 90 at top and bottom, scaling 1. Lives until the process ends.
    static QPrinter& sharedPrinter();
    // Width of the paper and the side margins, in points.
    static double paperWidth();
    static double leftMargin();
    static double rightMargin();
    // 1.0 unless changed.
    static double scalingFactor();
    static void setScalingFactor(double factor);

    // Whether print() asks the user first with the print dialog (the default). Tests switch it
    // off and print straight into the shared printer (a PDF file they chose).
    static bool showsPrintPanel();
    static void setShowsPrintPanel(bool flag);
    // Test-only: the next sharedPrinter() starts from the defaults again.
    static void reset();
};

} // namespace platform
