// The colour table: the first word of an identifier names the screen area (Projects the
// navigation pane of an overview, Tasks the task list, SourceList the sidebar, Calendar the
// calendar, Tint the tint of controls).
#include "toolkit/BVMacBrivantaColorManager.h"

namespace {

struct Entry {
    const char* identifier;
    int red, green, blue, alpha;
};

// In registration order. Identifiers that share a value are registered separately, so that a
// later change of one leaves the others.
const Entry kColors[] = {
    {"TintDefault", 0, 128, 255, 255},
    {"TintInverted", 255, 255, 255, 255},
    {"TitleBarText", 0, 0, 0, 255},
    {"ProjectsHeaderBackgroundLight", 110, 108, 109, 255},
    {"ProjectsHeaderBackgroundDark", 73, 71, 72, 255},
    {"ProjectsHeaderTitle", 174, 172, 173, 255},
    {"ProjectsHeaderBorderLight", 84, 82, 83, 255},
    {"ProjectsHeaderBorderDark", 50, 49, 50, 255},
    {"ProjectsCellBackground", 242, 245, 247, 255},
    {"ProjectsCellTitle", 0, 0, 0, 255},
    {"ProjectsCellDescription", 0, 28, 60, 178},
    {"ProjectsCellSelectedBackground", 255, 255, 255, 255},
    {"ProjectsCellSelectedTitle", 0, 0, 0, 255},
    {"ProjectsCellSelectedDescription", 0, 28, 60, 255},
    {"ProjectsCellBadgeBackground", 255, 68, 51, 255},
    {"ProjectsCellBadgeSelectedBackground", 255, 68, 51, 255},
    {"ProjectsCellBadgeTitle", 255, 255, 255, 255},
    {"ProjectsRowSeparator", 209, 217, 224, 255},
    {"ProjectsToolbarBackgroundLight", 110, 108, 109, 255},
    {"ProjectsToolbarBackgroundDark", 72, 70, 71, 255},
    {"ProjectsToolbarButtonBorder", 53, 53, 53, 255},
    {"TasksHeaderBackgroundLight", 255, 255, 255, 255},
    {"TasksHeaderBackgroundDark", 255, 255, 255, 255},
    {"TasksHeaderTitle", 0, 0, 0, 255},
    {"TasksHeaderBorderLight", 220, 225, 227, 255},
    {"TasksHeaderBorderDark", 214, 220, 223, 255},
    {"TasksAccessoryLine", 255, 153, 153, 255},
    {"TasksAccessoryLineAlternate", 218, 199, 191, 255},
    {"TasksCellBackground", 255, 255, 255, 255},
    {"TasksCellBackgroundAlternate", 247, 249, 250, 255},
    {"TasksCellTitle", 0, 0, 0, 204},
    {"TasksCellDescription", 0, 28, 60, 178},
    {"TasksCellDue", 115, 130, 147, 255},
    {"TasksCellSelectedBackgroundLight", 95, 162, 224, 255},
    {"TasksCellSelectedBackgroundDark", 0, 100, 189, 255},
    // A clear blue tint: the selected row must stand out from the white rows and from the
    // green of a done task's status at a glance.
    {"TasksCellSelectedBackgroundEditable", 206, 225, 250, 255},
    {"TasksCellSelectedTitle", 255, 255, 255, 255},
    {"TasksCellSelectedDescription", 255, 255, 255, 255},
    {"TasksCellSelectedDue", 255, 255, 255, 255},
    {"TasksInsertCellMarkerBackground", 255, 255, 255, 255},
    {"TasksInsertCellMarkerBorder", 220, 220, 220, 255},
    {"TasksRowSeparator", 234, 238, 239, 255},
    {"TasksColumnSeparator", 251, 208, 188, 255},
    {"TasksScratchCellBackground", 255, 253, 233, 255},
    {"TasksScratchCellTitle", 61, 50, 45, 255},
    {"TasksScratchRowSeparator", 235, 231, 212, 255},
    {"SidebarDivider", 209, 217, 224, 255},
    {"SourceListBackground", 225, 231, 235, 255},
    {"SourceListSectionHeaderTitle", 130, 142, 153, 255},
    {"SourceListCellSelectedBackground", 209, 217, 224, 255},
    {"SourceListCellSelectedTitle", 0, 0, 0, 255},
    {"SourceListCellTitle", 0, 0, 0, 255},
    {"SourceListCellBadgeBackground", 161, 170, 178, 255},
    {"SourceListCellBadgeTitle", 255, 255, 255, 255},
    {"SourceListCellBadgeSelectedBackground", 161, 170, 178, 255},
    {"SourceListCellBadgeSelectedTitle", 255, 255, 255, 255},
    {"CalendarBackground", 255, 255, 255, 255},
    {"CalendarSectionTodayBackground", 165, 200, 235, 255},
};

} // namespace

void BVMacBrivantaColorManager::defineGlobalColors()
{
    // Into this registry, which is the shared one while it is being installed.
    for (const Entry& entry : kColors)
        addColorWithIdentifier(QLatin1String(entry.identifier), entry.red, entry.green,
                               entry.blue, entry.alpha);
}
