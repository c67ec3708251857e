// BVCategory: a context that classifies tasks (calls, errands, office, ...): type, name,
// indicator icon and a manual sort position among all categories. The WaitingFor (type 0) and
// ToDos (type 1) categories are built in; all others are user categories (type 2). Also the
// category queries, which answer ids, never categories.
#pragma once

#include "model/BVBrivantaObject.h"
#include "model/BVCategoryDescriptor.h"
#include "model/BVOidRecord.h"
#include "rest/EXRESTSerializable.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class BVCategory : public BVBrivantaObject, public EXRESTSerializable {
public:
    enum Type : int64_t {
        TypeWaitingFor = 0,
        TypeToDos = 1,
        TypeUser = 2,
    };
    using IdList = std::vector<int64_t>;

    BVCategory() = default;

    static const BVCategoryDescriptor& categoryDescriptor();
    const EXPersistentObjectDescriptor& descriptor() const override;
    std::shared_ptr<EXPersistentObject> createTransientCopy() const override;
    void copyValuesFromObject(const EXPersistentObject& other) override;
    bool loadValuesFromResultRow(EXStatement& statement) override;
    void bindValuesToStatement(EXStatement& statement) const override;
    // Both: the sort position, then the uniqueness of the name; false stops the write.
    bool willBeMadePersistentWithBroker(EXBroker& broker) override;
    bool willBeSavedWithBroker(EXBroker& broker) override;
    void copySyncedValuesFromObject(const EXSyncedObject& other) override;
    bool supportsAutoSyncing() const override { return true; }
    // The sync form: the element "category" with its fields in a fixed order. The read stores each
    // field as it comes and answers false at the first one missing.
    void writeWithAdaptor(EXRESTAdaptor& adaptor) const override;
    bool readWithAdaptor(EXRESTAdaptor& adaptor) override;

    // Gives a category without a position (0) the next free one; false when the maximum cannot
    // be read.
    bool maintainSequenceWithBroker(EXBroker& broker);
    // True when no other category has this name (names compare exactly, built-in names in their
    // stored "${Key}" form); false when the look-up fails.
    bool nameIsUniqueWithBroker(EXBroker& broker) const;

    // Placement directly behind another category, moving every category at that position or
    // later up by one; predecessor 0 (or no longer stored) places first. A negative id persists
    // without touching positions; the move treats every id of 0 or less as the front.
    bool makePersistentAfterCategoryWithId(EXBroker& broker, int64_t categoryId);
    bool moveBehindCategoryWithId(EXBroker& broker, int64_t categoryId);
    // The predecessor by master id; 0 or less places first.
    bool makePersistentAfterCategoryWithMasterId(EXBroker& broker, int64_t masterId);

    // A new unsaved category with these values and default others.
    static std::shared_ptr<BVCategory> newCategoryWithType(int64_t type, const QString& name,
                                                           int64_t indicator);
    // Null when there is no such category.
    static std::shared_ptr<BVCategory> loadCategory(EXBroker& broker, int64_t oid);
    static std::shared_ptr<BVCategory> loadCategoryWithMasterId(EXBroker& broker,
                                                                int64_t masterId);
    static std::shared_ptr<BVCategory> loadCategoryWithName(EXBroker& broker,
                                                            const QString& name);
    // The id of the first category (by position) of type 0, respectively 1; 0 when there is
    // none or on failure.
    static int64_t lookUpWaitingForIdWithBroker(EXBroker& broker);
    static int64_t lookUpToDosIdWithBroker(EXBroker& broker);

    // ---- Queries: lists answer nullopt on failure ------------------------------------------
    static std::optional<IdList> listAllIdsWithBroker(EXBroker& broker); // by position
    static std::optional<IdList> listWithType(EXBroker& broker, int64_t type); // by position
    // The largest position (0 for an empty table); -1 on failure.
    static int64_t maxSequenceWithBroker(EXBroker& broker);
    // The first category with exactly this name; 0 when none, -1 on failure.
    static int64_t getIdForName(EXBroker& broker, const QString& name);
    static int64_t countAllWithBroker(EXBroker& broker); // -1 on failure

    // Records (category id, number of next tasks, number of tasks due from `from` to `to`, both
    // ends included), one per category by position; empty without categories. The counts are
    // those of the task queries (open tasks of active projects); nullopt when a query fails.
    static std::optional<std::vector<BVOidRecord>> listAllAndTaskCountsFromDate(
        EXBroker& broker, const QDateTime& from, const QDateTime& to);

    // ---- Fields ----------------------------------------------------------------------------
    int64_t type() const { return type_; }
    void setType(int64_t type) { type_ = type; }
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    // An indicator code of the indicator vocabulary.
    int64_t indicator() const { return indicator_; }
    void setIndicator(int64_t indicator) { indicator_ = indicator; }

protected:
    void adoptMergedValuesFromObject(const BVBrivantaObject& other) override;

private:
    void copyCategoryFields(const BVCategory& other);

    int64_t type_ = TypeUser;
    QString name_;
    int64_t indicator_ = 1;
};
