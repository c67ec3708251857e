// BVCategory: fields, placement, merge, loaders and the category queries.
#include "model/BVCategory.h"

#include "model/BVIdQuery.h"
#include "model/BVOrderedPlacement.h"
#include "model/BVTask.h"
#include "storage/EXBroker.h"
#include "storage/EXStatement.h"
#include "rest/EXRESTAdaptor.h"

#include <unordered_map>

namespace {

// Each query below passes its own key to BVIdQuery together with the category descriptor; no two
// of them share a number.
enum Key {
    KeyAll = 34,
    KeyWithType = 35,
    KeyMaxSequence = 36,
    KeyIdForName = 37,
    KeyCountAll = 38,
};

const QString kOid = QStringLiteral("bv_oid");

const BVCategoryDescriptor& d()
{
    return BVCategory::categoryDescriptor();
}

// Category id -> count of the rows (category id, count).
std::unordered_map<int64_t, int64_t> countsByCategory(const std::vector<BVOidRecord>& rows)
{
    // A count row holds the category id in column 0 and the count in column 1. emplace keeps the
    // first row of an id: (7, 3) followed by (7, 5) leaves 7 -> 3.
    std::unordered_map<int64_t, int64_t> counts;
    for (const BVOidRecord& row : rows)
        counts.emplace(row.getOidForColumn(0), row.getOidForColumn(1));
    return counts;
}

// A category that has no row in a count result counts as 0, so callers need not tell "no row" from
// "no tasks".
int64_t countOf(const std::unordered_map<int64_t, int64_t>& counts, int64_t categoryId)
{
    const auto found = counts.find(categoryId);
    return found != counts.end() ? found->second : 0;
}

} // namespace

const BVCategoryDescriptor& BVCategory::categoryDescriptor()
{
    // Built on the first call and then shared by every category, which keeps it independent of the
    // order in which static objects of other source files are set up.
    static const BVCategoryDescriptor descriptor;
    return descriptor;
}

const EXPersistentObjectDescriptor& BVCategory::descriptor() const
{
    return categoryDescriptor();
}

// The result holds default values (TypeUser, empty name, indicator 1); nothing of this category is
// copied here. Filling it is the job of the copy methods below.
std::shared_ptr<EXPersistentObject> BVCategory::createTransientCopy() const
{
    return std::make_shared<BVCategory>();
}

// The one list of category fields that plain copy, sync copy and merge all use. A new field
// belongs here, and also in the row load, the binding, the descriptor and both adaptor methods.
void BVCategory::copyCategoryFields(const BVCategory& other)
{
    type_ = other.type_;
    name_ = other.name_;
    indicator_ = other.indicator_;
}

void BVCategory::copyValuesFromObject(const EXPersistentObject& other)
{
    BVBrivantaObject::copyValuesFromObject(other);
    // An object of another class has already given its base values at this point; the cast then
    // yields null and type, name and indicator stay as they were.
    if (const auto* category = dynamic_cast<const BVCategory*>(&other))
        copyCategoryFields(*category);
}

void BVCategory::copySyncedValuesFromObject(const EXSyncedObject& other)
{
    BVBrivantaObject::copySyncedValuesFromObject(other);
    if (const auto* category = dynamic_cast<const BVCategory*>(&other))
        copyCategoryFields(*category);
}

void BVCategory::adoptMergedValuesFromObject(const BVBrivantaObject& other)
{
    BVBrivantaObject::adoptMergedValuesFromObject(other);
    if (const auto* category = dynamic_cast<const BVCategory*>(&other))
        copyCategoryFields(*category);
}

bool BVCategory::loadValuesFromResultRow(EXStatement& s)
{
    const bool loaded = BVBrivantaObject::loadValuesFromResultRow(s);
    // Columns are read by position: the base class takes its own first, then type, name and
    // indicator follow in the order in which the descriptor adds them. The three reads run even
    // when the base load answered false, and only the base result is reported.
    type_ = s.readInteger();
    name_ = s.readString();
    indicator_ = s.readInteger();
    return loaded;
}

void BVCategory::bindValuesToStatement(EXStatement& s) const
{
    // The base values must be bound first, since the binds carry no column names. The order has to
    // match loadValuesFromResultRow, or values would land in the wrong columns.
    BVBrivantaObject::bindValuesToStatement(s);
    s.bindInteger(type_);
    s.bindString(name_);
    s.bindInteger(indicator_);
}

void BVCategory::writeWithAdaptor(EXRESTAdaptor& a) const
{
    a.beginObjectWithName(QStringLiteral("category"));
    a.appendDate(created(), QStringLiteral("created"));
    a.appendDate(modified(), QStringLiteral("modified"));
    a.appendInteger(masterId(), QStringLiteral("masterId"));
    a.appendInteger(type_, QStringLiteral("type"));
    a.appendString(name_, QStringLiteral("name"));
    a.appendInteger(sequence(), QStringLiteral("sequence"));
    a.appendInteger(indicator_, QStringLiteral("indicator"));
    a.endObjectWithName(QStringLiteral("category"));
}

bool BVCategory::readWithAdaptor(EXRESTAdaptor& a)
{
    if (!a.objectValidForName(QStringLiteral("category")))
        return false;
    // Each field is stored as it is read; the read stops at the first missing one.
    bool valid = false;
    // The value is stored before `valid` is tested, so even a missing field takes whatever the
    // adaptor returned for it. After a false answer the object is partly overwritten: without
    // "type", for instance, the dates and the master id are already the new ones.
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
    return valid;
}

bool BVCategory::maintainSequenceWithBroker(EXBroker& broker)
{
    return BVOrderedPlacement<BVCategory>::maintainSequence(*this, broker);
}

bool BVCategory::nameIsUniqueWithBroker(EXBroker& broker) const
{
    return BVOrderedPlacement<BVCategory>::nameIsUnique(*this, broker);
}

bool BVCategory::willBeMadePersistentWithBroker(EXBroker& broker)
{
    // The position comes first, and if that fails the name is not looked up. A category refused
    // because of its name may therefore already carry a newly assigned position.
    return maintainSequenceWithBroker(broker) && nameIsUniqueWithBroker(broker);
}

bool BVCategory::willBeSavedWithBroker(EXBroker& broker)
{
    // Saving repeats both checks of the first write, so renaming a stored category to a name
    // already taken is refused as well.
    return maintainSequenceWithBroker(broker) && nameIsUniqueWithBroker(broker);
}

bool BVCategory::makePersistentAfterCategoryWithId(EXBroker& broker, int64_t categoryId)
{
    // The id goes through unchanged, so that writeBehind can tell -1 (leave positions alone) from
    // 0 (place first); in both cases the predecessor is null. The last argument is true for a
    // first write and false for a move.
    return BVOrderedPlacement<BVCategory>::writeBehind(
        *this, broker, categoryId, categoryId > 0 ? loadCategory(broker, categoryId) : nullptr, true);
}

bool BVCategory::moveBehindCategoryWithId(EXBroker& broker, int64_t categoryId)
{
    // A move treats every id of 0 or less as the front.
    return BVOrderedPlacement<BVCategory>::writeBehind(
        *this, broker, std::max<int64_t>(categoryId, 0),
        categoryId > 0 ? loadCategory(broker, categoryId) : nullptr, false);
}

bool BVCategory::makePersistentAfterCategoryWithMasterId(EXBroker& broker, int64_t masterId)
{
    // Here the id argument is the master id raised to at least 0, so -3 becomes 0, and the
    // predecessor is found through its master id. The explicit int64_t is needed because the
    // literal 0 is an int and the two argument types would not deduce to one.
    return BVOrderedPlacement<BVCategory>::writeBehind(
        *this, broker, std::max<int64_t>(masterId, 0),
        masterId > 0 ? loadCategoryWithMasterId(broker, masterId) : nullptr, true);
}

std::shared_ptr<BVCategory> BVCategory::newCategoryWithType(int64_t type, const QString& name,
                                                            int64_t indicator)
{
    auto category = std::make_shared<BVCategory>();
    category->setType(type);
    category->setName(name);
    category->setIndicator(indicator);
    return category;
}

std::shared_ptr<BVCategory> BVCategory::loadCategory(EXBroker& broker, int64_t oid)
{
    // The cast passes a null result on and also turns an object of any other class into null.
    return std::dynamic_pointer_cast<BVCategory>(
        broker.loadObjectForDescriptor(categoryDescriptor(), oid));
}

std::shared_ptr<BVCategory> BVCategory::loadCategoryWithMasterId(EXBroker& broker,
                                                                 int64_t masterId)
{
    // Two steps: the master id is translated into the local id, then the category is loaded by
    // that. An id of 0 or less ends in null without a load.
    const int64_t oid = categoryDescriptor().getIdForMasterId(broker, masterId);
    return oid > 0 ? loadCategory(broker, oid) : nullptr;
}

std::shared_ptr<BVCategory> BVCategory::loadCategoryWithName(EXBroker& broker,
                                                             const QString& name)
{
    // Uses the look-up of the descriptor, not getIdForName() of this class. Null can mean that no
    // positive id was found or that the load gave nothing.
    const int64_t oid = categoryDescriptor().getIdForName(broker, name);
    return oid > 0 ? loadCategory(broker, oid) : nullptr;
}

int64_t BVCategory::lookUpWaitingForIdWithBroker(EXBroker& broker)
{
    // The list is sorted by position, so its front is the category placed first: ids 9, 4 answer
    // 9. A failed query and an empty list both answer 0, so callers cannot tell them apart here.
    const auto ids = listWithType(broker, TypeWaitingFor);
    return ids && !ids->empty() ? ids->front() : 0;
}

int64_t BVCategory::lookUpToDosIdWithBroker(EXBroker& broker)
{
    const auto ids = listWithType(broker, TypeToDos);
    return ids && !ids->empty() ? ids->front() : 0;
}

std::optional<BVCategory::IdList> BVCategory::listAllIdsWithBroker(EXBroker& broker)
{
    return BVIdQuery::list(broker, d(), KeyAll, kOid, QString(), QStringLiteral("bv_sequence"));
}

std::optional<BVCategory::IdList> BVCategory::listWithType(EXBroker& broker, int64_t type)
{
    // The type is bound to the single "?" rather than written into the SQL, so the statement text
    // is the same for every type.
    return BVIdQuery::list(broker, d(), KeyWithType, kOid, QStringLiteral("bv_type = ?"),
                           QStringLiteral("bv_sequence"),
                           [type](EXStatement& s) { s.bindInteger(type); });
}

int64_t BVCategory::maxSequenceWithBroker(EXBroker& broker)
{
    // An aggregate without GROUP BY yields one row even for an empty table. A result without a row
    // is therefore no normal case and answers -1, just like a failure.
    return BVIdQuery::first(broker, d(), KeyMaxSequence, QStringLiteral("max(bv_sequence)"),
                            QString(), -1, -1);
}

int64_t BVCategory::getIdForName(EXBroker& broker, const QString& name)
{
    // Unlike the aggregates, this query can normally find no row, hence the separate 0 for "no
    // such name" and -1 for failure. The lambda holds the name by reference, so it may only run
    // during this call.
    return BVIdQuery::first(broker, d(), KeyIdForName, kOid, QStringLiteral("bv_name = ?"), 0,
                            -1, [&name](EXStatement& s) { s.bindString(name); });
}

int64_t BVCategory::countAllWithBroker(EXBroker& broker)
{
    return BVIdQuery::first(broker, d(), KeyCountAll, QStringLiteral("count(bv_oid)"),
                            QString(), -1, -1);
}

std::optional<std::vector<BVOidRecord>> BVCategory::listAllAndTaskCountsFromDate(
    EXBroker& broker, const QDateTime& from, const QDateTime& to)
{
    // The id list decides which records appear and in what order; the counts are only looked up.
    // With ids 4, 9, next counts (9, 2) and due counts (4, 1), the result is (4, 0, 1), (9, 2, 0).
    // A count row whose id is not in the list is dropped.
    const auto ids = listAllIdsWithBroker(broker);
    if (!ids)
        return std::nullopt;
    const auto next = BVTask::countNextByCategory(broker);
    const auto due = BVTask::countDueByCategoryFromDate(broker, from, to);
    // One failed count query voids the whole answer; otherwise its counts would show up as zeros.
    if (!next || !due)
        return std::nullopt;
    // Matched by category id, so that categories sharing a position cannot take each other's
    // counts when the two count queries order them differently.
    const auto nextCounts = countsByCategory(*next);
    const auto dueCounts = countsByCategory(*due);
    std::vector<BVOidRecord> records;
    records.reserve(ids->size());
    for (int64_t categoryId : *ids) {
        // setOid takes the value first and the column second. The columns are 0 for the id, 1 for
        // next tasks and 2 for due tasks.
        BVOidRecord record(3);
        record.setOid(categoryId, 0);
        record.setOid(countOf(nextCounts, categoryId), 1);
        record.setOid(countOf(dueCounts, categoryId), 2);
        records.push_back(record);
    }
    return records;
}
