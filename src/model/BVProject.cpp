// BVProject: fields, placement, merge, loaders and the status vocabulary.
#include "model/BVProject.h"

#include "model/BVOrderedPlacement.h"
#include "rest/EXRESTAdaptor.h"
#include "storage/EXBroker.h"
#include "storage/EXStatement.h"
#include "values/BVImageManager.h"
#include "values/EXCalendar.h"
#include "values/EXLocalizable.h"

#include <QVariant>

#include <utility>

namespace {

// A status code is the position in kStatuses, so rows must not be reordered or removed; the codes
// are what projects store.
struct Status {
    const char* titleKey;
    const char* icon;      // identifier in the image registry
    const char* smallIcon; // identifier in the image registry
};

// By code 0 to 3.
const Status kStatuses[] = {
    {"NotStarted", "StatusActionable", "StatusActionableSmall"},
    {"Active", "StatusInProgress", "StatusInProgressSmall"},
    {"Completed", "StatusCompleted", "StatusCompletedSmall"},
    {"Cancelled", "StatusCancelled", "StatusCancelledSmall"},
};

// The status images of tasks and projects: resource name and identifier; the small ones add
// "-s" to the name and "Small" to the identifier.
const std::pair<const char*, const char*> kStatusImages[] = {
    {"status-scratch", "StatusScratch"},       {"status-inbox", "StatusInbox"},
    {"status-someday", "StatusSomeday"},       {"status-actionable", "StatusActionable"},
    {"status-inprogress", "StatusInProgress"}, {"status-completed", "StatusCompleted"},
    {"status-cancelled", "StatusCancelled"},   {"status-trash", "StatusTrash"},
};

struct Vocabulary {
    std::shared_ptr<EXChoiceList> statuses;
    BVImageMap icons;
    BVImageMap smallIcons;
};

// Builds the choice set and the icon maps together, so that item, icon and status code share one
// index. Without an image registry the choices are still complete, but both icon maps stay empty
// instead of holding null slots.
Vocabulary build()
{
    Vocabulary v;
    v.statuses = std::make_shared<EXChoiceList>();
    int64_t code = 0;
    for (const Status& status : kStatuses) {
        v.statuses->addItemWithTitle(EXLocalizable::localize(QLatin1String(status.titleKey)),
                                     code, QVariant(qint64(code)));
        ++code;
    }
    // All eight images are registered, though projects show only four of them. The registering has
    // to come before the lookups below, which ask by identifier; "status-completed-s", for
    // example, goes in as "StatusCompletedSmall" and is fetched under that name.
    if (BVImageManager* images = BVImageManager::instance()) {
        for (const auto& [name, identifier] : kStatusImages)
            images->loadImageWithName(QLatin1String(name), QLatin1String(identifier));
        for (const auto& [name, identifier] : kStatusImages)
            images->loadImageWithName(QLatin1String(name) + QStringLiteral("-s"),
                                      QLatin1String(identifier) + QStringLiteral("Small"));
        for (const Status& status : kStatuses) {
            v.icons.append(images->imageWithIdentifier(QLatin1String(status.icon)));
            v.smallIcons.append(images->imageWithIdentifier(QLatin1String(status.smallIcon)));
        }
    }
    return v;
}

const Vocabulary& vocabulary()
{
    // Initialised once, even with several threads arriving together; status titles and icons
    // therefore stay as they were at the first use.
    static const Vocabulary v = build();
    return v;
}

} // namespace

const BVProjectDescriptor& BVProject::projectDescriptor()
{
    // The class's first use builds its vocabulary (and registers the status images).
    vocabulary();
    static const BVProjectDescriptor descriptor;
    return descriptor;
}

const EXPersistentObjectDescriptor& BVProject::descriptor() const
{
    return projectDescriptor();
}

// None of this project's values are carried over: the result is a fresh project with default
// fields, to be filled separately, for instance by copyValuesFromObject().
std::shared_ptr<EXPersistentObject> BVProject::createTransientCopy() const
{
    return std::make_shared<BVProject>();
}

// The one list of the fields BVProject adds to its base, shared by the three copy methods. A new
// field belongs here and also in the row, statement and adaptor methods below. The status is
// assigned directly because setStatus() would replace the copied change date with the current
// time.
void BVProject::copyProjectFields(const BVProject& other)
{
    type_ = other.type_;
    name_ = other.name_;
    indicator_ = other.indicator_;
    status_ = other.status_;
    statusChanged_ = other.statusChanged_;
    categoryRef_ = other.categoryRef_;
    notes_ = other.notes_;
    priority_ = other.priority_;
    tag_ = other.tag_;
    due_ = other.due_;
}

// The base class copies its own part first; if the other object is no project, that part is all
// that is taken over.
void BVProject::copyValuesFromObject(const EXPersistentObject& other)
{
    BVBrivantaObject::copyValuesFromObject(other);
    if (const auto* project = dynamic_cast<const BVProject*>(&other))
        copyProjectFields(*project);
}

// Copies the indicator along with the rest, unlike adoptMergedValuesFromObject().
void BVProject::copySyncedValuesFromObject(const EXSyncedObject& other)
{
    BVBrivantaObject::copySyncedValuesFromObject(other);
    if (const auto* project = dynamic_cast<const BVProject*>(&other))
        copyProjectFields(*project);
}

void BVProject::adoptMergedValuesFromObject(const BVBrivantaObject& other)
{
    BVBrivantaObject::adoptMergedValuesFromObject(other);
    const auto* project = dynamic_cast<const BVProject*>(&other);
    if (!project)
        return;
    // The indicator is the one field each side keeps for itself.
    const int64_t indicator = indicator_;
    copyProjectFields(*project);
    indicator_ = indicator;
}

// Columns are read by position: each call takes the next one, after those the base class has
// consumed. The order must therefore equal that of bindValuesToStatement(). The result is the base
// class's alone; the project columns are read even when it is false.
bool BVProject::loadValuesFromResultRow(EXStatement& s)
{
    const bool loaded = BVBrivantaObject::loadValuesFromResultRow(s);
    type_ = s.readInteger();
    name_ = s.readString();
    indicator_ = s.readInteger();
    status_ = s.readInteger();
    statusChanged_ = s.readTimestamp();
    categoryRef_ = s.readInteger();
    notes_ = s.readString();
    priority_ = s.readInteger();
    tag_ = s.readString();
    due_ = s.readTimestamp();
    return loaded;
}

// Binds by position as well, base values first. Moving one line without its counterpart in
// loadValuesFromResultRow() would put values into the wrong columns.
void BVProject::bindValuesToStatement(EXStatement& s) const
{
    BVBrivantaObject::bindValuesToStatement(s);
    s.bindInteger(type_);
    s.bindString(name_);
    s.bindInteger(indicator_);
    s.bindInteger(status_);
    s.bindTimestamp(statusChanged_);
    s.bindInteger(categoryRef_);
    s.bindString(notes_);
    s.bindInteger(priority_);
    s.bindString(tag_);
    s.bindTimestamp(due_);
}

// Writes the fourteen fields that readWithAdaptor() asks for, under the same names and in the same
// order; a field added to one has to be added to the other, because the reader fails on a missing
// name. The project is identified by its master id; the local id is not written.
void BVProject::writeWithAdaptor(EXRESTAdaptor& a) const
{
    a.beginObjectWithName(QStringLiteral("project"));
    a.appendDate(created(), QStringLiteral("created"));
    a.appendDate(modified(), QStringLiteral("modified"));
    a.appendInteger(masterId(), QStringLiteral("masterId"));
    a.appendInteger(type_, QStringLiteral("type"));
    a.appendString(name_, QStringLiteral("name"));
    a.appendInteger(sequence(), QStringLiteral("sequence"));
    a.appendInteger(indicator_, QStringLiteral("indicator"));
    a.appendInteger(status_, QStringLiteral("status"));
    a.appendDate(statusChanged_, QStringLiteral("statusChanged"));
    a.appendInteger(categoryRef_, QStringLiteral("categoryRef"));
    a.appendString(notes_, QStringLiteral("notes"));
    a.appendInteger(priority_, QStringLiteral("priority"));
    a.appendString(tag_, QStringLiteral("tag"));
    a.appendDate(due_, QStringLiteral("due"));
    a.endObjectWithName(QStringLiteral("project"));
}

// A false result can leave the project half changed: if "status" is missing, the fields from
// "created" to "indicator" are already new while those after it are still the old ones. The object
// is thus usable only after true.
bool BVProject::readWithAdaptor(EXRESTAdaptor& a)
{
    if (!a.objectValidForName(QStringLiteral("project")))
        return false;
    // Each field is stored as it is read; the read stops at the first missing one.
    bool valid = false;
    setCreated(a.dateValid(valid, QStringLiteral("created")));
    if (!valid)
        return false;
    setModified(a.dateValid(valid, QStringLiteral("modified")));
    if (!valid)
        return false;
    setMasterId(a.integerValid(valid, QStringLiteral("masterId")));
    if (!valid)
        return false;
    type_ = a.integerValid(valid, QStringLiteral("type"));
    if (!valid)
        return false;
    name_ = a.stringValid(valid, QStringLiteral("name"));
    if (!valid)
        return false;
    setSequence(a.integerValid(valid, QStringLiteral("sequence")));
    if (!valid)
        return false;
    indicator_ = a.integerValid(valid, QStringLiteral("indicator"));
    if (!valid)
        return false;
    // Assigned directly and not through setStatus(), so that the change date comes from the next
    // field and not from the clock.
    status_ = a.integerValid(valid, QStringLiteral("status"));
    if (!valid)
        return false;
    statusChanged_ = a.dateValid(valid, QStringLiteral("statusChanged"));
    if (!valid)
        return false;
    categoryRef_ = a.integerValid(valid, QStringLiteral("categoryRef"));
    if (!valid)
        return false;
    notes_ = a.stringValid(valid, QStringLiteral("notes"));
    if (!valid)
        return false;
    priority_ = a.integerValid(valid, QStringLiteral("priority"));
    if (!valid)
        return false;
    tag_ = a.stringValid(valid, QStringLiteral("tag"));
    if (!valid)
        return false;
    due_ = a.dateValid(valid, QStringLiteral("due"));
    return valid;
}

// Stamps the change time on every call, also when the status is the one already set. Code that
// restores a known status together with its date must write the fields instead, as the loaders do.
void BVProject::setStatus(int64_t status)
{
    status_ = status;
    statusChanged_ = EXCalendar::now();
}

bool BVProject::maintainSequenceWithBroker(EXBroker& broker)
{
    return BVOrderedPlacement<BVProject>::maintainSequence(*this, broker);
}

bool BVProject::nameIsUniqueWithBroker(EXBroker& broker) const
{
    return BVOrderedPlacement<BVProject>::nameIsUnique(*this, broker);
}

// The sequence is settled first, and the name is checked only if that succeeded; false from either
// step is passed on. willBeSavedWithBroker() applies the same two rules to an object that is saved
// again.
bool BVProject::willBeMadePersistentWithBroker(EXBroker& broker)
{
    return maintainSequenceWithBroker(broker) && nameIsUniqueWithBroker(broker);
}

bool BVProject::willBeSavedWithBroker(EXBroker& broker)
{
    return maintainSequenceWithBroker(broker) && nameIsUniqueWithBroker(broker);
}

// The reference project is loaded only for a positive id. An id that finds nothing still goes on
// as a positive number with a null project, which keeps it distinct from 0. A negative id is
// passed unchanged here, whereas the two methods below raise it to 0. The last argument is true
// for a first write and false for a move.
bool BVProject::makePersistentAfterProjectWithId(EXBroker& broker, int64_t projectId)
{
    return BVOrderedPlacement<BVProject>::writeBehind(
        *this, broker, projectId, projectId > 0 ? loadProject(broker, projectId) : nullptr, true);
}

bool BVProject::moveBehindProjectWithId(EXBroker& broker, int64_t projectId)
{
    // A move treats every id of 0 or less as the front.
    return BVOrderedPlacement<BVProject>::writeBehind(
        *this, broker, std::max<int64_t>(projectId, 0),
        projectId > 0 ? loadProject(broker, projectId) : nullptr, false);
}

// As makePersistentAfterProjectWithId(), but the reference is found through its master id, and -5,
// say, counts as 0.
bool BVProject::makePersistentAfterProjectWithMasterId(EXBroker& broker, int64_t masterId)
{
    return BVOrderedPlacement<BVProject>::writeBehind(
        *this, broker, std::max<int64_t>(masterId, 0),
        masterId > 0 ? loadProjectWithMasterId(broker, masterId) : nullptr, true);
}

std::shared_ptr<EXChoiceList> BVProject::statusChoiceSet()
{
    return vocabulary().statuses;
}

const BVImageMap& BVProject::statusIconMap()
{
    return vocabulary().icons;
}

const BVImageMap& BVProject::smallStatusIconMap()
{
    return vocabulary().smallIcons;
}

// The range test comes first because the code serves directly as item index. That works since
// build() adds the titles in code order to a single section.
QString BVProject::stringFromStatus(int64_t status)
{
    if (status < StatusNotStarted || status > StatusCancelled)
        return QString();
    return vocabulary().statuses->sectionAtIndex(0)->titleForItemAtIndex(status);
}

// Steps through the first three codes in a circle: 0 to 1, 1 to 2, 2 back to 0. Cancelled (3) also
// returns to 0 and is never reached by stepping from a valid status.
int64_t BVProject::nextForStatus(int64_t status)
{
    return status < StatusCompleted ? status + 1 : StatusNotStarted;
}

// The project exists only in memory: no broker is involved, so it has no place in the order until
// the caller stores it.
std::shared_ptr<BVProject> BVProject::newMiscellaneousProject()
{
    auto project = std::make_shared<BVProject>();
    project->setType(TypeMiscellaneous);
    project->setName(EXLocalizable::localizableNameForKey(QStringLiteral("Miscellaneous")));
    project->setIndicator(IndicatorMiscellaneous);
    return project;
}

// An object of another class fails the cast and comes back as null, so callers have to test the
// result.
std::shared_ptr<BVProject> BVProject::loadProject(EXBroker& broker, int64_t oid)
{
    return std::dynamic_pointer_cast<BVProject>(
        broker.loadObjectForDescriptor(projectDescriptor(), oid));
}

// Takes two steps: the descriptor translates the master id into the local one, then the project is
// loaded by that. A local id of 0 or less counts as not found and saves the load.
std::shared_ptr<BVProject> BVProject::loadProjectWithMasterId(EXBroker& broker, int64_t masterId)
{
    const int64_t oid = projectDescriptor().getIdForMasterId(broker, masterId);
    return oid > 0 ? loadProject(broker, oid) : nullptr;
}

// Same two steps as for a master id, with the name as the search key.
std::shared_ptr<BVProject> BVProject::loadProjectWithName(EXBroker& broker, const QString& name)
{
    const int64_t oid = projectDescriptor().getIdForName(broker, name);
    return oid > 0 ? loadProject(broker, oid) : nullptr;
}

// Answers 0, which is no valid id for the loaders above, when the list is null or empty. With
// several such projects the first in the list's order is taken.
int64_t BVProject::lookUpMiscellaneousIdWithBroker(EXBroker& broker)
{
    const auto ids = listWithType(broker, TypeMiscellaneous);
    return ids && !ids->empty() ? ids->front() : 0;
}
