// BVBrivantaTools: the identifiers of the sidebar groups and tools. A tool's identifier prefix
// does not name its group (the Inbox sits in COLLECT, the MANAGE tools in REVIEW).
#pragma once

#include <QString>

// Supplies the fixed strings that identify the sidebar's groups and tools, so that callers share
// one spelling. QString compares case-sensitively by default, so a changed letter makes a
// different identifier.
class BVBrivantaTools {
public:
    // All functions are static and there is no state to hold; the deleted constructor turns a
    // plain variable of this type into a compile error.
    BVBrivantaTools() = delete;

    static QString groupCollectIdentifier() { return QStringLiteral("COLLECT"); }
    static QString groupFocusIdentifier() { return QStringLiteral("FOCUS"); }
    static QString groupReviewIdentifier() { return QStringLiteral("REVIEW"); }
    static QString groupMoreIdentifier() { return QStringLiteral("MORE"); }
    static QString todayIdentifier() { return QStringLiteral("FOCUS/Today"); }
    static QString projectsIdentifier() { return QStringLiteral("FOCUS/ByProject"); }
    static QString categoriesIdentifier() { return QStringLiteral("FOCUS/ByCategory"); }
    static QString inboxIdentifier() { return QStringLiteral("FOCUS/Inbox"); }
    static QString scratchIdentifier() { return QStringLiteral("FOCUS/Scratch"); }
    static QString organizeIdentifier() { return QStringLiteral("FOCUS/Organize"); }
    static QString calendarIdentifier() { return QStringLiteral("FOCUS/Calendar"); }
    static QString prioritiesIdentifier() { return QStringLiteral("MANAGE/Priorities"); }
    static QString assignedIdentifier() { return QStringLiteral("MANAGE/Assigned"); }
    static QString flaggedIdentifier() { return QStringLiteral("MANAGE/Flagged"); }
    static QString somedayIdentifier() { return QStringLiteral("MORE/Someday"); }
    static QString archiveIdentifier() { return QStringLiteral("MORE/Archive"); }
    // Unlike the tool identifiers above, this one has no slash, so code that splits at the slash
    // gets a single part.
    static QString searchTasksIdentifier() { return QStringLiteral("SearchTasks"); }
};
