// BVTask: the form in which a task travels to and from sync peers.
#include "model/BVTask.h"

#include "values/EXRESTAdaptor.h"

namespace {

const QString kTask = QStringLiteral("task");

} // namespace

EX_REST_FORM void BVTask::writeWithAdaptor(EXRESTAdaptor& a) const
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

EX_REST_FORM bool BVTask::readWithAdaptor(EXRESTAdaptor& a)
{
    if (!a.objectValidForName(kTask))
        return false;
    // Each value is stored as soon as it is read (none or 0 when its key is missing), directly,
    // so that a status or project read neither stamps the status change nor drops the position;
    // the first missing key ends the read.
    bool valid = false;
    auto date = [&](QDateTime& field, const char* key) {
        field = a.dateValid(valid, QLatin1String(key));
        return valid;
    };
    auto integer = [&](int64_t& field, const char* key) {
        field = a.integerValid(valid, QLatin1String(key));
        return valid;
    };
    auto text = [&](QString& field, const char* key) {
        field = a.stringValid(valid, QLatin1String(key));
        return valid;
    };
    setCreated(a.dateValid(valid, QStringLiteral("created")));
    if (!valid)
        return false;
    setModified(a.dateValid(valid, QStringLiteral("modified")));
    if (!valid)
        return false;
    setMasterId(a.integerValid(valid, QStringLiteral("masterId")));
    if (!valid || !text(name_, "name"))
        return false;
    setSequence(a.integerValid(valid, QStringLiteral("sequence")));
    if (!valid)
        return false;
    if (!(integer(outlineLevel_, "outlineLevel") && integer(priority_, "priority")
          && integer(status_, "status") && date(statusChanged_, "statusChanged")
          && date(due_, "due") && integer(repeat_, "repeat")
          && integer(repeatFrequency_, "repeatFrequency")
          && integer(repeatInterval_, "repeatInterval")
          && integer(repeatOccurrences_, "repeatOccurrences") && date(reminder_, "reminder")
          && integer(projectRef_, "projectRef") && integer(categoryRef_, "categoryRef")
          && text(assignedToName_, "assignedToName") && integer(assignedToRef_, "assignedToRef")
          && text(notes_, "notes")))
        return false;
    flagged_ = a.booleanValid(valid, QStringLiteral("flagged"));
    return valid;
}
