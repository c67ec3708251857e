// BVProjectsOverviewModel: the Projects tool's navigation pane: one section of the projects not
// yet done (not started or active), each with its next task.
#pragma once

#include "overview/BVOverviewModel.h"

#include <memory>

class BVProject;
class BVProjectList;

class BVProjectsOverviewModel : public BVOverviewModel {
public:
    // Refills the section from the object manager and tells the delegate; always true.
    bool reloadData() override;
    // "Projects".
    QString title() override;
    bool objectIsKindOfValidClass(const EXPersistentObject& object) const override;
    // A project's row in the list order; nothing for any other status or object.
    std::optional<BVIndexPath> targetIndexPathForObject(const EXPersistentObject& object) override;
    using BVOverviewModel::targetIndexPathForObject;

    // 0 for a not started or active project, -1 (not shown) otherwise.
    static int64_t targetSectionForProject(const BVProject& project);
    // Null outside the list.
    BVProjectList* projectListForSection(int64_t section) const;
    std::shared_ptr<BVProject> projectAtIndexPath(const BVIndexPath& path) const;
    // Null before the first reload.
    BVProjectList* projectsAndNextTasks() const { return projectListForSection(0); }
};
