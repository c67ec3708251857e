// BVTask: the form in which a task travels to and from sync peers.
#include "model/BVTask.h"

#include "rest/EXRESTAdaptor.h"

namespace {

// The same key opens the object in the writer and is tested first by the reader, so both sides
// change together.
const QString kTask = QStringLiteral("task");

} // namespace

// Appends every field without a condition, because readWithAdaptor gives up at the first key it
// misses. A key added only here is not read back; one added to the reader as well becomes
// required, and a peer that does not send it can no longer have its tasks read.
void BVTask::writeWithAdaptor(EXRESTAdaptor& a) const
{
    a.beginObjectWithName(kTask);
    a.appendDate(created(), QStringLiteral("created"));
    a.appendDate(modified(), QStringLiteral("modified"));
    a.appendInteger(masterId(), QStringLiteral("masterId"));
    a.appendString(name_, QStringLiteral("name"));
    a.appendInteger(sequence(), QStringLiteral("sequence"));
    a.appendInteger(outlineLevel_, QStringLiteral("outlineLevel"));
    a.appendInteger(priority_, QStringLiteral("priority"));
    a.appendInteger(status_, QStringLiteral("status"));
    a.appendDate(statusChanged_, QStringLiteral("statusChanged"));
    a.appendDate(due_, QStringLiteral("due"));
    a.appendInteger(repeat_, QStringLiteral("repeat"));
    a.appendInteger(repeatFrequency_, QStringLiteral("repeatFrequency"));
    a.appendInteger(repeatInterval_, QStringLiteral("repeatInterval"));
    a.appendInteger(repeatOccurrences_, QStringLiteral("repeatOccurrences"));
    a.appendDate(reminder_, QStringLiteral("reminder"));
    a.appendInteger(projectRef_, QStringLiteral("projectRef"));
    a.appendInteger(categoryRef_, QStringLiteral("categoryRef"));
    a.appendString(assignedToName_, QStringLiteral("assignedToName"));
    a.appendInteger(assignedToRef_, QStringLiteral("assignedToRef"));
    a.appendString(notes_, QStringLiteral("notes"));
    a.appendBoolean(flagged_, QStringLiteral("flagged"));
    a.endObjectWithName(kTask);
}

// Returns true only when the object and each of its keys were valid. After false the task may be a
// mix: if "due" is missing, created to statusChanged already hold the peer's values, while repeat_
// and the fields after it keep what they had. A caller should therefore not go on using the task
// as if it were unchanged.
bool BVTask::readWithAdaptor(EXRESTAdaptor& a)
{
    // Tested before any assignment, so this is the one failure that leaves the fields untouched.
    if (!a.objectValidForName(kTask))
        return false;
    // Each value is stored as soon as it is read (none or 0 when its key is missing), directly,
    // so that a status or project read neither stamps the status change nor drops the position;
    // the first missing key ends the read.
    bool valid = false;
    // created, modified, masterId and sequence go through accessors in both directions; the other
    // fields are reached as members.
    setCreated(a.dateValid(valid, QStringLiteral("created")));
    if (!valid)
        return false;
    setModified(a.dateValid(valid, QStringLiteral("modified")));
    if (!valid)
        return false;
    setMasterId(a.integerValid(valid, QStringLiteral("masterId")));
    if (!valid)
        return false;
    name_ = a.stringValid(valid, QStringLiteral("name"));
    if (!valid)
        return false;
    setSequence(a.integerValid(valid, QStringLiteral("sequence")));
    if (!valid)
        return false;
    outlineLevel_ = a.integerValid(valid, QStringLiteral("outlineLevel"));
    if (!valid)
        return false;
    priority_ = a.integerValid(valid, QStringLiteral("priority"));
    if (!valid)
        return false;
    // No range check is made here; BVTaskVocabulary::stringFromStatus answers a null string for a
    // code without an item.
    status_ = a.integerValid(valid, QStringLiteral("status"));
    if (!valid)
        return false;
    statusChanged_ = a.dateValid(valid, QStringLiteral("statusChanged"));
    if (!valid)
        return false;
    due_ = a.dateValid(valid, QStringLiteral("due"));
    if (!valid)
        return false;
    repeat_ = a.integerValid(valid, QStringLiteral("repeat"));
    if (!valid)
        return false;
    repeatFrequency_ = a.integerValid(valid, QStringLiteral("repeatFrequency"));
    if (!valid)
        return false;
    repeatInterval_ = a.integerValid(valid, QStringLiteral("repeatInterval"));
    if (!valid)
        return false;
    // Read with bitmaskValid, unlike the other numbers, although the writer sends it with
    // appendInteger.
    repeatOccurrences_ = a.bitmaskValid(valid, QStringLiteral("repeatOccurrences"));
    if (!valid)
        return false;
    reminder_ = a.dateValid(valid, QStringLiteral("reminder"));
    if (!valid)
        return false;
    projectRef_ = a.integerValid(valid, QStringLiteral("projectRef"));
    if (!valid)
        return false;
    categoryRef_ = a.integerValid(valid, QStringLiteral("categoryRef"));
    if (!valid)
        return false;
    assignedToName_ = a.stringValid(valid, QStringLiteral("assignedToName"));
    if (!valid)
        return false;
    assignedToRef_ = a.integerValid(valid, QStringLiteral("assignedToRef"));
    if (!valid)
        return false;
    notes_ = a.stringValid(valid, QStringLiteral("notes"));
    if (!valid)
        return false;
    flagged_ = a.booleanValid(valid, QStringLiteral("flagged"));
    // The last key needs no early return: its validity is the result of the whole read.
    return valid;
}
