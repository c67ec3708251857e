// BVProjectsOverviewModel: the projects list and where a changed project goes.
#include "overview/BVProjectsOverviewModel.h"

#include "overview/BVOverviewModelDelegate.h"

#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVProjectList.h"
#include "values/EXLocalizable.h"

// Keeps a single section of projects and finds the row a changed project should take in it. A
// reload swaps in a newly queried list and then tells the delegate; later changes are placed by
// asking that list for an index. Before the first reload there is no list, so lookups find
// nothing.
bool BVProjectsOverviewModel::reloadData()
{
    removeAllObjectLists();
    addObjectList(std::make_shared<BVProjectList>(BVObjectManager::projectsAndNextTasks()));
    if (delegate())
        delegate()->didReloadDataForModel(*this);
    return true;
}

QString BVProjectsOverviewModel::title()
{
    return EXLocalizable::localize(QStringLiteral("Projects"));
}

bool BVProjectsOverviewModel::objectIsKindOfValidClass(const EXPersistentObject& object) const
{
    return dynamic_cast<const BVProject*>(&object) != nullptr;
}

int64_t BVProjectsOverviewModel::targetSectionForProject(const BVProject& project)
{
    // Statuses 0 and 1 share section 0; a project changed to status 2 gets -1 and so has no place
    // in the list.
    return project.status() == 0 || project.status() == 1 ? 0 : -1;
}

std::optional<BVIndexPath>
BVProjectsOverviewModel::targetIndexPathForObject(const EXPersistentObject& object)
{
    const auto* project = dynamic_cast<const BVProject*>(&object);
    BVProjectList* list = projectListForSection(0);
    // The status test comes before the list is asked for a row, so a hidden project never gets
    // one.
    if (!project || !list || targetSectionForProject(*project) < 0)
        return std::nullopt;
    return BVIndexPath(0, list->targetIndexForProject(*project));
}

BVProjectList* BVProjectsOverviewModel::projectListForSection(int64_t section) const
{
    return dynamic_cast<BVProjectList*>(objectListForSection(section));
}

std::shared_ptr<BVProject>
BVProjectsOverviewModel::projectAtIndexPath(const BVIndexPath& path) const
{
    BVProjectList* list = projectListForSection(path.section());
    return list ? list->projectAtIndex(path.row()) : nullptr;
}
