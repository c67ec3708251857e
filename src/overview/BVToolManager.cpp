// BVToolManager: the registry's class state and the visibility maps.
#include "overview/BVToolManager.h"

#include "overview/BVAction.h"
#include "overview/BVTool.h"
#include "overview/BVToolGroup.h"

#include "core/Log.h"

#include <QHash>
#include <QStringList>

#include <vector>

namespace {

// Groups and tools are shared pointers, so a list and its lookup map hold the same objects. The
// maps reach further than the lists: toolsByIdentifier also holds hidden tools, which sit in no
// group, and actionsByIdentifier also holds sub-actions, which are not in actions.
struct Registry {
    std::vector<std::shared_ptr<BVToolGroup>> groups;
    QHash<QString, std::shared_ptr<BVToolGroup>> groupsByIdentifier;
    QHash<QString, std::shared_ptr<BVTool>> toolsByIdentifier;
    QString startupToolIdentifier;
    QString activeToolIdentifier;
    QString previousToolIdentifier;
    std::vector<std::shared_ptr<BVAction>> actions;
    QHash<QString, std::shared_ptr<BVAction>> actionsByIdentifier;
};

// The state is a function-local static, so it is built on the first call and is ready even for a
// caller that runs during static initialization. Callers get a reference and change the one shared
// object.
Registry& registry()
{
    static Registry state;
    return state;
}

// An unknown identifier yields a null pointer, because QHash::value returns a default-constructed
// value; callers test for that.
std::shared_ptr<BVToolGroup> groupWithIdentifier(const QString& identifier)
{
    return registry().groupsByIdentifier.value(identifier);
}

// Every grouped tool, in group and tool order.
template <typename Visit> void forEachGroupedTool(Visit visit)
{
    // Plain indexes are used because the visitor receives both positions, which
    // indexPathsOfVisibleRows turns into paths. Hidden tools are not visited, as only the
    // identifier map knows them.
    const auto& groups = registry().groups;
    for (size_t g = 0; g < groups.size(); ++g)
        for (size_t t = 0; t < groups[g]->tools().size(); ++t)
            visit(*groups[g]->tools()[t], int64_t(g), int64_t(t));
}

// The map written the way the log has always shown dictionaries.
QString describe(const QMap<QString, int64_t>& map)
{
    QStringList lines{QStringLiteral("{")};
    // QMap iterates in key order, so equal maps give equal text. An empty map becomes just the two
    // braces on separate lines.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        lines.append(QStringLiteral("    \"%1\" = %2;").arg(it.key()).arg(it.value()));
    lines.append(QStringLiteral("}"));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void BVToolManager::addGroup(std::shared_ptr<BVToolGroup> group)
{
    if (!group)
        return;
    // The map entry comes first, since the move below leaves the pointer empty. If an identifier
    // repeats, lookups find the newer group while the list keeps both.
    registry().groupsByIdentifier.insert(group->identifier(), group);
    registry().groups.push_back(std::move(group));
}

int64_t BVToolManager::countGroups()
{
    return int64_t(registry().groups.size());
}

std::shared_ptr<BVToolGroup> BVToolManager::groupAtIndex(int64_t index)
{
    return index >= 0 && index < countGroups() ? registry().groups[size_t(index)] : nullptr;
}

void BVToolManager::addTool(std::shared_ptr<BVTool> tool, const QString& groupIdentifier)
{
    const auto group = groupWithIdentifier(groupIdentifier);
    if (!group || !tool)
        return;
    // Nothing is registered before both checks pass, so a tool for an unknown group is not
    // findable by identifier either. The move into the group has to come last.
    registry().toolsByIdentifier.insert(tool->identifier(), tool);
    group->addTool(std::move(tool));
}

void BVToolManager::addHiddenTool(std::shared_ptr<BVTool> tool)
{
    if (tool)
        registry().toolsByIdentifier.insert(tool->identifier(), std::move(tool));
}

int64_t BVToolManager::countToolsInGroup(const QString& groupIdentifier)
{
    const auto group = groupWithIdentifier(groupIdentifier);
    return group ? group->countTools() : 0;
}

std::shared_ptr<BVTool> BVToolManager::toolInGroup(const QString& groupIdentifier, int64_t index)
{
    const auto group = groupWithIdentifier(groupIdentifier);
    return group ? group->toolAtIndex(index) : nullptr;
}

std::shared_ptr<BVTool> BVToolManager::toolWithIdentifier(const QString& identifier)
{
    return registry().toolsByIdentifier.value(identifier);
}

void BVToolManager::setStartupToolIdentifier(const QString& identifier)
{
    registry().startupToolIdentifier = identifier;
}

QString BVToolManager::startupToolIdentifier()
{
    return registry().startupToolIdentifier;
}

void BVToolManager::setActiveToolIdentifier(const QString& identifier)
{
    Registry& r = registry();
    // Setting the active identifier again must not overwrite the previous one. Setting a, b, b
    // leaves b active and a previous; the very first activation records no previous tool.
    if (!r.activeToolIdentifier.isNull() && r.activeToolIdentifier != identifier)
        r.previousToolIdentifier = r.activeToolIdentifier;
    r.activeToolIdentifier = identifier;
}

QString BVToolManager::activeToolIdentifier()
{
    return registry().activeToolIdentifier;
}

std::shared_ptr<BVTool> BVToolManager::activeTool()
{
    const QString& identifier = registry().activeToolIdentifier;
    // Only the identifier is stored, so the tool is looked up on each call. An identifier that was
    // set but not registered gives null here.
    return identifier.isNull() ? nullptr : toolWithIdentifier(identifier);
}

std::shared_ptr<BVTool> BVToolManager::previouslyActiveTool()
{
    const QString& identifier = registry().previousToolIdentifier;
    return identifier.isNull() ? nullptr : toolWithIdentifier(identifier);
}

void BVToolManager::addGlobalAction(std::shared_ptr<BVAction> action)
{
    if (!action)
        return;
    Registry& r = registry();
    r.actionsByIdentifier.insert(action->identifier(), action);
    // This goes one level deep: the sub-actions of a sub-action are not registered. The action is
    // moved into the list only after the loop has read it.
    for (const auto& sub : action->subActions())
        if (sub)
            r.actionsByIdentifier.insert(sub->identifier(), sub);
    r.actions.push_back(std::move(action));
}

int64_t BVToolManager::countGlobalActions()
{
    return int64_t(registry().actions.size());
}

std::shared_ptr<BVAction> BVToolManager::globalActionAtIndex(int64_t index)
{
    return index >= 0 && index < countGlobalActions() ? registry().actions[size_t(index)]
                                                       : nullptr;
}

std::shared_ptr<BVAction> BVToolManager::globalActionWithIdentifier(const QString& identifier)
{
    return registry().actionsByIdentifier.value(identifier);
}

QMap<QString, bool> BVToolManager::userDefaultsVisibleMap()
{
    QMap<QString, bool> map;
    forEachGroupedTool([&map](BVTool& tool, int64_t, int64_t) {
        // Tools without a key are left out, so they do not collide under one null key.
        if (!tool.userDefaultsKey().isNull())
            map.insert(tool.userDefaultsKey(), tool.isVisible());
    });
    return map;
}

void BVToolManager::updateToolsWithUserDefaultsVisibleMap(const QMap<QString, bool>& map)
{
    forEachGroupedTool([&map](BVTool& tool, int64_t, int64_t) {
        const auto found = map.constFind(tool.userDefaultsKey());
        // Null and empty strings compare equal in Qt, so the null test keeps a tool without a key
        // from picking up an entry stored under an empty key.
        const bool hasValue = !tool.userDefaultsKey().isNull() && found != map.constEnd();
        platform::log(QStringLiteral("UPDATE TOOL: %1 VIS:%2")
                          .arg(tool.userDefaultsKey().isNull() ? QStringLiteral("(null)")
                                                               : tool.userDefaultsKey(),
                               hasValue ? QString::number(*found) : QStringLiteral("(null)")));
        // The present visibility is overwritten even when there is no value: a tool hidden earlier
        // becomes visible again if its key is absent from the map.
        tool.setVisible(hasValue ? *found : true);
    });
}

std::optional<QMap<QString, int64_t>> BVToolManager::hiddenSourceListItems()
{
    QMap<QString, int64_t> map;
    forEachGroupedTool([&map](BVTool& tool, int64_t, int64_t) {
        if (!tool.isVisible())
            map.insert(tool.identifier(), 1);
    });
    platform::log(QStringLiteral("### HIDDEN MAP: %1").arg(describe(map)));
    // The map is logged before this test, so an empty one appears in the log too. Passing either
    // nothing or an empty map to setHiddenSourceListItems shows every grouped tool.
    if (map.isEmpty())
        return std::nullopt;
    return map;
}

void BVToolManager::setHiddenSourceListItems(const std::optional<QMap<QString, int64_t>>& map)
{
    forEachGroupedTool([&map](BVTool& tool, int64_t, int64_t) {
        // A missing entry counts as 0 and therefore shows the tool. With a = 1 and b = 0, tool a
        // is hidden while b and all other grouped tools are shown.
        tool.setVisible(!(map && map->value(tool.identifier(), 0) != 0));
    });
}

QSet<BVIndexPath> BVToolManager::indexPathsOfVisibleRows()
{
    QSet<BVIndexPath> paths;
    forEachGroupedTool([&paths](BVTool& tool, int64_t group, int64_t row) {
        // The row is the tool's position in its group, counting hidden tools. If the second of
        // three tools in group 0 is hidden, the result is (0, 0) and (0, 2), not (0, 1).
        if (tool.isVisible())
            paths.insert(BVIndexPath(group, row));
    });
    return paths;
}

void BVToolManager::resetForTesting()
{
    // Assigning a fresh value keeps the same static object, so references to the registry stay
    // valid. Tools that others still hold live on.
    registry() = Registry();
}
