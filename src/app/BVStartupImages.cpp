/*
 * Hands out one fixed list of image names, grouped by the part of the window that draws them,
 * built on the first call and shared by reference with every later one.
 */
#include "app/BVStartupImages.h"

const QStringList& BVStartupImages::firstPicture()
{
    // A static local is initialised once, even when two threads make the first call together: the
    // later one waits until the list is complete. After that the list is const, so the thread that
    // renders and the one that builds the window may read it at the same time.
    static const QStringList names {
        // The toolbar's items.
        QStringLiteral("icon-list-priorities"), QStringLiteral("icon-assigned"),
        QStringLiteral("icon-list-starred"), QStringLiteral("icon-archive"),
        QStringLiteral("icon-sync01"), QStringLiteral("icon-sync-highlighted"),
        QStringLiteral("icon-quickentry"), QStringLiteral("icon-newproject"),
        QStringLiteral("icon-newcategory"), QStringLiteral("icon-email-task"),
        QStringLiteral("icon-convert"), QStringLiteral("icon-info"), QStringLiteral("icon-delete"),
        QStringLiteral("icon-search"),
        // The tools in the sidebar.
        QStringLiteral("icon-inbox"), QStringLiteral("icon-today"),
        QStringLiteral("icon-scratchboard"), QStringLiteral("icon-projects"),
        QStringLiteral("icon-categories"), QStringLiteral("icon-organize"),
        QStringLiteral("icon-calendar"), QStringLiteral("icon-someday"),
        // The quick-entry panel, made at launch.
        QStringLiteral("hud-panel-background"), QStringLiteral("hud-panel-close"),
        QStringLiteral("button"), QStringLiteral("button-pressed"),
        QStringLiteral("button-active"),
        // Today's rows.
        QStringLiteral("phone"), QStringLiteral("overdue"), QStringLiteral("priority4-small"),
        QStringLiteral("status-actionable-s"), QStringLiteral("icon-flag-outline"),
        QStringLiteral("priority3-small"), QStringLiteral("status-inprogress-s"),
        QStringLiteral("priority2-small"), QStringLiteral("priority1-small"),
        QStringLiteral("icon-flag"), QStringLiteral("priority0-small"),
        QStringLiteral("icon-reminder"), QStringLiteral("icon-reminder-hover"),
        QStringLiteral("icon-recurring"), QStringLiteral("icon-recurring-hover"),
        QStringLiteral("togglebutton-left-pressed"), QStringLiteral("togglebutton-right"),
    };
    // Returning a reference is sound only because the list is static; it lives until the program's
    // exit, so callers may keep the reference.
    return names;
}
