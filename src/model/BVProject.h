// BVProject: a project, the group that tasks belong to: name, status, category, notes, priority,
// tag, due date and a manual sort position among all projects. Checklists share the class
// (status 9); the built-in "Miscellaneous" project (type 0) always exists. Also the project
// queries (which answer ids, never projects) and the status vocabulary.
//
// Status codes: 0 NotStarted, 1 Active, 2 Completed, 3 Cancelled (2 and 3 are archived),
// 9 the project is a checklist.
#pragma once

#include "model/BVBrivantaObject.h"
#include "model/BVOidRecord.h"
#include "model/BVProjectDescriptor.h"
#include "values/BVImage.h"
#include "values/EXChoiceList.h"
#include "rest/EXRESTSerializable.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class BVProject : public BVBrivantaObject, public EXRESTSerializable {
public:
    enum Type : int64_t {
        TypeMiscellaneous = 0,
        TypeProject = 1, // an ordinary project or a checklist
    };
    enum Status : int64_t {
        StatusNotStarted = 0,
        StatusActive = 1,
        StatusCompleted = 2,
        StatusCancelled = 3,
        StatusChecklist = 9,
    };
    enum Indicator : int64_t {
        IndicatorProject = 100,
        IndicatorMiscellaneous = 101,
    };
    using IdList = std::vector<int64_t>;

    BVProject() = default;

    // The shared descriptor. The first use of the class also builds its status vocabulary and,
    // when a shared BVImageManager is installed by then, registers the sixteen status images
    // (task statuses too) with it.
    static const BVProjectDescriptor& projectDescriptor();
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
    // The sync form: the element "project" with its fields in a fixed order. The read stores each
    // field as it comes and answers false at the first one missing.
    void writeWithAdaptor(EXRESTAdaptor& adaptor) const override;
    bool readWithAdaptor(EXRESTAdaptor& adaptor) override;

    // Gives a project without a position (0) the next free one; false when the maximum cannot
    // be read.
    bool maintainSequenceWithBroker(EXBroker& broker);
    // True when no other project has this name (names compare exactly); false when the look-up
    // fails.
    bool nameIsUniqueWithBroker(EXBroker& broker) const;

    // Placement directly behind another project, moving every project at that position or later
    // up by one; predecessor 0 (or no longer stored) places first. A negative id persists
    // without touching positions; the move treats every id of 0 or less as the front.
    bool makePersistentAfterProjectWithId(EXBroker& broker, int64_t projectId);
    bool moveBehindProjectWithId(EXBroker& broker, int64_t projectId);
    // The predecessor by master id; 0 or less places first.
    bool makePersistentAfterProjectWithMasterId(EXBroker& broker, int64_t masterId);

    // ---- Vocabulary (built once; callers must not change it) -------------------------------
    // Items for codes 0 to 3 in code order: localised title, icon index = value = the code.
    static std::shared_ptr<EXChoiceList> statusChoiceSet();
    // The icons of codes 0 to 3; empty when no image registry was installed at first use.
    static const BVImageMap& statusIconMap();
    static const BVImageMap& smallStatusIconMap();
    // The title of a code 0 to 3; a null string for any other code.
    static QString stringFromStatus(int64_t status);
    // The status after a click on the status icon: 0 -> 1 -> 2 -> 0, everything else -> 0.
    static int64_t nextForStatus(int64_t status);

    // A new unsaved "Miscellaneous" project: type 0, the localisable name of "Miscellaneous",
    // indicator 101, everything else at its default.
    static std::shared_ptr<BVProject> newMiscellaneousProject();
    // Null when there is no such project (an id of 0 from the look-up included).
    static std::shared_ptr<BVProject> loadProject(EXBroker& broker, int64_t oid);
    static std::shared_ptr<BVProject> loadProjectWithMasterId(EXBroker& broker, int64_t masterId);
    static std::shared_ptr<BVProject> loadProjectWithName(EXBroker& broker, const QString& name);
    // The id of the first project of type 0; 0 when there is none or on failure.
    static int64_t lookUpMiscellaneousIdWithBroker(EXBroker& broker);

    // ---- Queries: lists answer nullopt on failure ------------------------------------------
    static std::optional<IdList> listAllWithBroker(EXBroker& broker);         // by position
    static std::optional<IdList> listNotArchivedWithBroker(EXBroker& broker); // 0, 1, position
    // Most recent status change first.
    static std::optional<IdList> listWithStatus(EXBroker& broker, int64_t status);
    static std::optional<IdList> listBySequenceWithStatus(EXBroker& broker, int64_t status);
    static std::optional<IdList> listByNameWithStatus(EXBroker& broker, int64_t status);
    static std::optional<IdList> listWithCategory(EXBroker& broker, int64_t categoryId);
    static std::optional<IdList> listWithType(EXBroker& broker, int64_t type);
    // Every project but checklists, by position.
    static std::optional<IdList> listAllButChecklistsWithBroker(EXBroker& broker);
    // The largest position (0 for an empty table); -1 on failure.
    static int64_t maxSequenceWithBroker(EXBroker& broker);
    // The first project with exactly this name; 0 when none, -1 on failure.
    static int64_t getIdForName(EXBroker& broker, const QString& name);
    static int64_t countAllWithBroker(EXBroker& broker); // -1 on failure

    // Records (project id, id of its next task or 0), one per project of the list and in its
    // order. The next task is the first open task with a position of a project not archived;
    // each project is matched by its id. nullopt when a query fails.
    static std::optional<std::vector<BVOidRecord>> listNotArchivedAndNextTaskWithBroker(
        EXBroker& broker);
    static std::optional<std::vector<BVOidRecord>> listWithStatusAndNextTask(EXBroker& broker,
                                                                             int64_t status);

    // ---- Fields ----------------------------------------------------------------------------
    int64_t type() const { return type_; }
    void setType(int64_t type) { type_ = type; }
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    int64_t indicator() const { return indicator_; }
    void setIndicator(int64_t indicator) { indicator_ = indicator; }
    int64_t status() const { return status_; }
    // Stamps statusChanged with the current time on every call, also without a change.
    void setStatus(int64_t status);
    const QDateTime& statusChanged() const { return statusChanged_; }
    void setStatusChanged(const QDateTime& date) { statusChanged_ = date; }
    int64_t categoryRef() const { return categoryRef_; }
    void setCategoryRef(int64_t categoryRef) { categoryRef_ = categoryRef; }
    const QString& notes() const { return notes_; }
    void setNotes(const QString& notes) { notes_ = notes; }
    int64_t priority() const { return priority_; }
    void setPriority(int64_t priority) { priority_ = priority; }
    const QString& tag() const { return tag_; }
    void setTag(const QString& tag) { tag_ = tag; }
    // Invalid means no due date.
    const QDateTime& due() const { return due_; }
    void setDue(const QDateTime& date) { due_ = date; }

protected:
    // Everything but the indicator.
    void adoptMergedValuesFromObject(const BVBrivantaObject& other) override;

private:
    void copyProjectFields(const BVProject& other);

    int64_t type_ = TypeProject;
    QString name_;
    int64_t indicator_ = IndicatorProject;
    int64_t status_ = StatusActive;
    QDateTime statusChanged_;
    int64_t categoryRef_ = 0;
    QString notes_;
    int64_t priority_ = 2;
    QString tag_;
    QDateTime due_;
};
