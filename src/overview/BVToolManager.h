// BVToolManager: the process-wide registry of sidebar groups and tools, hidden tools, global
// actions, and the start-up, active and previously active tool; and the tools' visibility as
// the maps that the preferences and the source list keep. Main thread only.
#pragma once

#include "values/BVIndexPath.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class BVAction;
class BVTool;
class BVToolGroup;

class BVToolManager {
public:
    BVToolManager() = delete;

    static void addGroup(std::shared_ptr<BVToolGroup> group);
    static int64_t countGroups();
    // Null outside the list.
    static std::shared_ptr<BVToolGroup> groupAtIndex(int64_t index);

    // Registers the tool and appends it to the group; does neither for a group never added.
    static void addTool(std::shared_ptr<BVTool> tool, const QString& groupIdentifier);
    // Registers a tool that has no sidebar row.
    static void addHiddenTool(std::shared_ptr<BVTool> tool);
    static int64_t countToolsInGroup(const QString& groupIdentifier);
    static std::shared_ptr<BVTool> toolInGroup(const QString& groupIdentifier, int64_t index);
    // A grouped or hidden tool; null when none has the identifier.
    static std::shared_ptr<BVTool> toolWithIdentifier(const QString& identifier);

    static void setStartupToolIdentifier(const QString& identifier);
    static QString startupToolIdentifier();
    // A different identifier than the active one moves the active one to "previously active".
    static void setActiveToolIdentifier(const QString& identifier);
    static QString activeToolIdentifier();
    static std::shared_ptr<BVTool> activeTool();
    static std::shared_ptr<BVTool> previouslyActiveTool();

    // Registers the action and each of its sub-actions; only the action itself is listed.
    static void addGlobalAction(std::shared_ptr<BVAction> action);
    static int64_t countGlobalActions();
    static std::shared_ptr<BVAction> globalActionAtIndex(int64_t index);
    // Finds actions and sub-actions; null when none has the identifier.
    static std::shared_ptr<BVAction> globalActionWithIdentifier(const QString& identifier);

    // Preferences key to visibility, for every grouped tool that has a key.
    static QMap<QString, bool> userDefaultsVisibleMap();
    // Each grouped tool's visibility from its key's value; a tool whose key is missing shows.
    static void updateToolsWithUserDefaultsVisibleMap(const QMap<QString, bool>& map);
    // Tool identifier to 1 for every hidden grouped tool; nothing when every tool shows.
    static std::optional<QMap<QString, int64_t>> hiddenSourceListItems();
    // Hides the grouped tools with a true value under their identifier and shows the rest.
    static void setHiddenSourceListItems(const std::optional<QMap<QString, int64_t>>& map);
    // (group index, tool index) of every visible grouped tool.
    static QSet<BVIndexPath> indexPathsOfVisibleRows();

    // Empties the registry (tests only).
    static void resetForTesting();
};
