// The colour table: the first word of an identifier names the screen area (Projects the
// navigation pane of an overview, Tasks the task list, SourceList the sidebar, Calendar the
// calendar, Tint the tint of controls).
//
// Text reaches 4.5:1 and icons 3:1 against the backgrounds they are drawn on, in both palettes
// (checked by the colour table's tests); the dark palette keeps the light one's roles: the same
// identifiers, with backgrounds, text, separators and selection made for a dark window.
#include "toolkit/BVMacBrivantaColorManager.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

struct Components {
    int red, green, blue, alpha;
};

struct Entry {
    const char* identifier;
    Components light, dark;
};

// In registration order. Identifiers that share a value are registered separately, so that a
// later change of one leaves the others.
const Entry kColors[] = {
    {"TintDefault", {0, 102, 204, 255}, {92, 166, 255, 255}},
    {"TintInverted", {255, 255, 255, 255}, {18, 20, 24, 255}},
    {"TitleBarText", {0, 0, 0, 255}, {236, 238, 240, 255}},
    {"ProjectsHeaderBackgroundLight", {110, 108, 109, 255}, {62, 63, 66, 255}},
    {"ProjectsHeaderBackgroundDark", {73, 71, 72, 255}, {46, 47, 50, 255}},
    {"ProjectsHeaderTitle", {250, 250, 250, 255}, {226, 228, 232, 255}},
    {"ProjectsHeaderBorderLight", {84, 82, 83, 255}, {74, 76, 80, 255}},
    {"ProjectsHeaderBorderDark", {50, 49, 50, 255}, {24, 25, 28, 255}},
    {"ProjectsCellBackground", {242, 245, 247, 255}, {36, 38, 42, 255}},
    {"ProjectsCellTitle", {0, 0, 0, 255}, {236, 238, 240, 255}},
    {"ProjectsCellDescription", {0, 28, 60, 178}, {176, 188, 204, 255}},
    {"ProjectsCellSelectedBackground", {255, 255, 255, 255}, {58, 64, 74, 255}},
    {"ProjectsCellSelectedTitle", {0, 0, 0, 255}, {255, 255, 255, 255}},
    {"ProjectsCellSelectedDescription", {0, 28, 60, 255}, {206, 216, 230, 255}},
    {"ProjectsCellBadgeBackground", {214, 40, 30, 255}, {200, 44, 34, 255}},
    {"ProjectsCellBadgeSelectedBackground", {214, 40, 30, 255}, {200, 44, 34, 255}},
    {"ProjectsCellBadgeTitle", {255, 255, 255, 255}, {255, 255, 255, 255}},
    {"ProjectsRowSeparator", {209, 217, 224, 255}, {54, 58, 64, 255}},
    {"ProjectsToolbarBackgroundLight", {110, 108, 109, 255}, {56, 57, 60, 255}},
    {"ProjectsToolbarBackgroundDark", {72, 70, 71, 255}, {42, 43, 46, 255}},
    {"ProjectsToolbarButtonBorder", {53, 53, 53, 255}, {20, 20, 22, 255}},
    {"TasksHeaderBackgroundLight", {255, 255, 255, 255}, {30, 31, 34, 255}},
    {"TasksHeaderBackgroundDark", {255, 255, 255, 255}, {30, 31, 34, 255}},
    {"TasksHeaderTitle", {0, 0, 0, 255}, {236, 238, 240, 255}},
    {"TasksHeaderBorderLight", {220, 225, 227, 255}, {56, 58, 62, 255}},
    {"TasksHeaderBorderDark", {214, 220, 223, 255}, {50, 52, 56, 255}},
    {"TasksAccessoryLine", {255, 153, 153, 255}, {190, 86, 86, 255}},
    {"TasksAccessoryLineAlternate", {218, 199, 191, 255}, {110, 96, 90, 255}},
    {"TasksCellBackground", {255, 255, 255, 255}, {30, 31, 34, 255}},
    {"TasksCellBackgroundAlternate", {247, 249, 250, 255}, {36, 38, 41, 255}},
    {"TasksCellTitle", {0, 0, 0, 204}, {236, 238, 240, 255}},
    {"TasksCellDescription", {0, 28, 60, 178}, {170, 182, 198, 255}},
    {"TasksCellDue", {82, 94, 108, 255}, {160, 172, 186, 255}},
    {"TasksCellSelectedBackgroundLight", {36, 112, 196, 255}, {34, 92, 168, 255}},
    {"TasksCellSelectedBackgroundDark", {0, 100, 189, 255}, {24, 74, 140, 255}},
    {"TasksCellSelectedBackgroundEditable", {206, 225, 250, 255}, {40, 62, 92, 255}},
    {"TasksCellSelectedTitle", {255, 255, 255, 255}, {255, 255, 255, 255}},
    {"TasksCellSelectedDescription", {255, 255, 255, 255}, {255, 255, 255, 255}},
    {"TasksCellSelectedDue", {255, 255, 255, 255}, {255, 255, 255, 255}},
    {"TasksInsertCellMarkerBackground", {255, 255, 255, 255}, {30, 31, 34, 255}},
    {"TasksInsertCellMarkerBorder", {220, 220, 220, 255}, {90, 92, 96, 255}},
    {"TasksRowSeparator", {234, 238, 239, 255}, {46, 48, 52, 255}},
    {"TasksColumnSeparator", {251, 208, 188, 255}, {104, 76, 66, 255}},
    {"TasksScratchCellBackground", {255, 253, 233, 255}, {44, 42, 30, 255}},
    {"TasksScratchCellTitle", {61, 50, 45, 255}, {240, 232, 210, 255}},
    {"TasksScratchRowSeparator", {235, 231, 212, 255}, {66, 62, 48, 255}},
    {"SidebarDivider", {209, 217, 224, 255}, {18, 19, 22, 255}},
    {"SourceListBackground", {225, 231, 235, 255}, {40, 42, 46, 255}},
    {"SourceListSectionHeaderTitle", {84, 94, 104, 255}, {164, 174, 186, 255}},
    {"SourceListCellSelectedBackground", {209, 217, 224, 255}, {64, 70, 80, 255}},
    {"SourceListCellSelectedTitle", {0, 0, 0, 255}, {255, 255, 255, 255}},
    {"SourceListCellTitle", {0, 0, 0, 255}, {236, 238, 240, 255}},
    {"SourceListCellBadgeBackground", {92, 102, 112, 255}, {98, 108, 120, 255}},
    {"SourceListCellBadgeTitle", {255, 255, 255, 255}, {255, 255, 255, 255}},
    {"SourceListCellBadgeSelectedBackground", {92, 102, 112, 255}, {98, 108, 120, 255}},
    {"SourceListCellBadgeSelectedTitle", {255, 255, 255, 255}, {255, 255, 255, 255}},
    {"CalendarBackground", {255, 255, 255, 255}, {30, 31, 34, 255}},
    {"CalendarSectionTodayBackground", {165, 200, 235, 255}, {40, 70, 110, 255}},
};

} // namespace

BVMacBrivantaColorManager::BVMacBrivantaColorManager()
    : palette_(systemPalette())
{
}

BVMacBrivantaColorManager::BVMacBrivantaColorManager(Palette palette)
    : palette_(palette)
{
}

BVMacBrivantaColorManager::Palette BVMacBrivantaColorManager::paletteFor(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightnessF()
                   < palette.color(QPalette::WindowText).lightnessF()
               ? Palette::Dark
               : Palette::Light;
}

BVMacBrivantaColorManager::Palette BVMacBrivantaColorManager::systemPalette()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? paletteFor(QGuiApplication::palette())
               : Palette::Light;
}

void BVMacBrivantaColorManager::defineGlobalColors()
{
    // Into this registry, which is the shared one while it is being installed.
    for (const Entry& entry : kColors) {
        const Components& c = palette_ == Palette::Dark ? entry.dark : entry.light;
        addColorWithIdentifier(QLatin1String(entry.identifier), c.red, c.green, c.blue, c.alpha);
    }
}
