// BVRepository: the single row of `bv_repository`: the schema version of the database file, which
// decides the upgrade steps run when the schema opens, and four first-use hint flags. Also the raw
// wipe of the user's data that the schema manager's wipe builds on.
#pragma once

#include "model/BVRepositoryDescriptor.h"
#include "storage/EXPersistentObject.h"

#include <cstdint>
#include <memory>

class BVRepository : public EXPersistentObject {
public:
    static constexpr int64_t kApplicationSchemaVersion = 14;

    BVRepository() = default;

    static const BVRepositoryDescriptor& repositoryDescriptor();
    const EXPersistentObjectDescriptor& descriptor() const override;
    std::shared_ptr<EXPersistentObject> createTransientCopy() const override;
    void copyValuesFromObject(const EXPersistentObject& other) override;
    bool loadValuesFromResultRow(EXStatement& statement) override;
    void bindValuesToStatement(EXStatement& statement) const override;

    static int64_t applicationSchemaVersion() { return kApplicationSchemaVersion; }
    // Null when there is no such row.
    static std::shared_ptr<BVRepository> loadRepository(EXBroker& broker, int64_t oid);
    // The row (the first one); null when the table cannot be read or is empty.
    static std::shared_ptr<BVRepository> lookUpWithBroker(EXBroker& broker);
    // The stored schema version; 0 when the table cannot be read or is empty.
    static int64_t schemaVersionWithBroker(EXBroker& broker);
    // Deletes every task, project and category row and empties the tasks' full-text table. The
    // rows go directly: no deletion records; the repository row and the sync tables stay. No
    // transaction is opened here: at a failure the tables emptied so far stay empty (false).
    static bool clearApplicationDataWithBroker(EXBroker& broker);

    int64_t schemaVersion() const { return schemaVersion_; }
    void setSchemaVersion(int64_t version) { schemaVersion_ = version; }
    bool hintAddTask() const { return hintAddTask_; }
    void setHintAddTask(bool flag) { hintAddTask_ = flag; }
    bool hintAddCategory() const { return hintAddCategory_; }
    void setHintAddCategory(bool flag) { hintAddCategory_ = flag; }
    bool hintAddProject() const { return hintAddProject_; }
    void setHintAddProject(bool flag) { hintAddProject_ = flag; }
    bool hintNextTask() const { return hintNextTask_; }
    void setHintNextTask(bool flag) { hintNextTask_ = flag; }

private:
    int64_t schemaVersion_ = kApplicationSchemaVersion;
    bool hintAddTask_ = false;
    bool hintAddCategory_ = false;
    bool hintAddProject_ = false;
    bool hintNextTask_ = false;
};
