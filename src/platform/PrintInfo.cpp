#include "platform/PrintInfo.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPrinter>

#include <memory>

namespace platform {

namespace {

struct Settings {
    std::unique_ptr<QPrinter> printer;
    double scaling = 1.0;
    bool showsPanel = true;
};

Settings& settings()
{
    static Settings shared;
    return shared;
}

} // namespace

QPrinter& PrintInfo::sharedPrinter()
{
    Settings& s = settings();
    if (!s.printer) {
        // The screen's resolution: the drawing reaches the page as recorded drawing (vectors
        // and text), which Qt replays at the resolution it was recorded at.
        s.printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
        s.printer->setPageMargins(QMarginsF(72, 90, 72, 90), QPageLayout::Point);
        s.printer->setFullPage(false);
    }
    return *s.printer;
}

double PrintInfo::paperWidth()
{
    return sharedPrinter().pageLayout().fullRect(QPageLayout::Point).width();
}

double PrintInfo::leftMargin()
{
    return sharedPrinter().pageLayout().margins(QPageLayout::Point).left();
}

double PrintInfo::rightMargin()
{
    return sharedPrinter().pageLayout().margins(QPageLayout::Point).right();
}

double PrintInfo::scalingFactor()
{
    return settings().scaling;
}

void PrintInfo::setScalingFactor(double factor)
{
    settings().scaling = factor;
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
    settings() = Settings();
}

} // namespace platform
