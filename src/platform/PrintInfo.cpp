/*
 * Keeps one process-wide set of print settings and answers page measurements from it. Paper width
 * and margins go through pageLayout(), which asks sharedPrinter() first, so even a plain query may
 * open the printing module and make the printer. Scaling and the panel flag are stored beside the
 * printer and work without one.
 */
#include "platform/PrintInfo.h"

#include "platform/Modules.h"
#include "platform/Printer.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPagedPaintDevice>

#include <memory>

namespace platform {

namespace {

const QMarginsF defaultMargins(72, 90, 72, 90);

struct Settings {
    std::unique_ptr<Printer> printer;
    double scaling = 1.0;
    bool showsPanel = true;
};

Settings& settings()
{
    static Settings shared;
    return shared;
}

QPageLayout pageLayout()
{
    if (Printer* printer = PrintInfo::sharedPrinter())
        return printer->device()->pageLayout();
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, defaultMargins,
                       QPageLayout::Point);
}

} // namespace

Printer* PrintInfo::sharedPrinter()
{
    Settings& s = settings();
    if (!s.printer) {
        const auto make = reinterpret_cast<MakePrinterFunction>(
            Modules::resolve(QStringLiteral("printing"), makePrinterSymbol));
        // Nothing is stored on failure, so each later call asks Modules again.
        if (!make)
            return nullptr;
        s.printer.reset(make());
        s.printer->device()->setPageMargins(defaultMargins, QPageLayout::Point);
    }
    return s.printer.get();
}

double PrintInfo::paperWidth()
{
    return pageLayout().fullRect(QPageLayout::Point).width();
}

double PrintInfo::leftMargin()
{
    return pageLayout().margins(QPageLayout::Point).left();
}

double PrintInfo::rightMargin()
{
    return pageLayout().margins(QPageLayout::Point).right();
}

double PrintInfo::scalingFactor()
{
    return settings().scaling;
}

void PrintInfo::setScalingFactor(double factor)
{
    settings().scaling = factor;
}

void PrintInfo::setDocName(const QString& name)
{
    if (Printer* printer = sharedPrinter())
        printer->setDocName(name);
}

bool PrintInfo::showsPrintPanel()
{
    return settings().showsPanel;
}

void PrintInfo::setShowsPrintPanel(bool flag)
{
    settings().showsPanel = flag;
}

void PrintInfo::reset()
{
    // Assigning fresh settings destroys the printer, so a pointer obtained from sharedPrinter()
    // earlier must not be used after this.
    settings() = Settings();
}

} // namespace platform
