// Objects that travel through the REST adaptor in the sync tests: a task-shaped record with the
// task's fields and kinds, a category-shaped one, and a record of the remaining value kinds.
#pragma once

#include "rest/EXRESTAdaptor.h"
#include "rest/EXRESTContent.h"
#include "rest/EXRESTResponse.h"
#include "rest/EXRESTSerializable.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>

// Makes UTC dates, moves three records in and out of an adaptor by field name, and turns XML bytes
// into a node tree. A record writes by opening an object, appending its fields and closing it
// under the same name. Reading checks the object's name first, then asks for the fields in the
// order they were written and gives up at the first one reported invalid. Values go straight into
// the members, so a failed read leaves the record partly changed. Names and order have to be kept
// in step between the two methods of a record.
inline QDateTime utc(
    int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0)
{
    // The fixed UTC spec keeps test dates independent of the machine's zone; leaving out the time
    // arguments gives midnight.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC);
}

// Reads field by field with a count, so a test can see exactly where an incomplete record stopped.
struct TestCategory : EXRESTSerializable {
    QDateTime created, modified;
    int64_t masterId = 0, type = 0, sequence = 0, indicator = 0;
    QString name;
    // Runs from 0 to 7 and grows only after a field was valid. If "type" is missing it stays at 3,
    // with created, modified and masterId already stored.
    int fieldsRead = 0; // how far the last read got

    void writeWithAdaptor(EXRESTAdaptor& a) const override
    {
        a.beginObjectWithName(QStringLiteral("category"));
        a.appendDate(created, QStringLiteral("created"));
        a.appendDate(modified, QStringLiteral("modified"));
        a.appendInteger(masterId, QStringLiteral("masterId"));
        a.appendInteger(type, QStringLiteral("type"));
        a.appendString(name, QStringLiteral("name"));
        a.appendInteger(sequence, QStringLiteral("sequence"));
        a.appendInteger(indicator, QStringLiteral("indicator"));
        a.endObjectWithName(QStringLiteral("category"));
    }
    bool readWithAdaptor(EXRESTAdaptor& a) override
    {
        // Cleared before the name check, so a read refused for a wrong object name reports 0 and
        // not the count of an earlier read.
        fieldsRead = 0;
        if (!a.objectValidForName(QStringLiteral("category")))
            return false;
        // Each reader reports through this flag, which therefore has to be tested before the next
        // call overwrites it.
        bool valid = false;
        // Each field is stored as it is read, and the read stops at the first missing one.
        created = a.dateValid(valid, QStringLiteral("created"));
        if (!valid)
            return false;
        ++fieldsRead;
        modified = a.dateValid(valid, QStringLiteral("modified"));
        if (!valid)
            return false;
        ++fieldsRead;
        masterId = a.integerValid(valid, QStringLiteral("masterId"));
        if (!valid)
            return false;
        ++fieldsRead;
        type = a.integerValid(valid, QStringLiteral("type"));
        if (!valid)
            return false;
        ++fieldsRead;
        // The member is assigned before the flag is tested, so a field that fails still takes
        // whatever the reader returned; here the count would stay at 4.
        name = a.stringValid(valid, QStringLiteral("name"));
        if (!valid)
            return false;
        ++fieldsRead;
        sequence = a.integerValid(valid, QStringLiteral("sequence"));
        if (!valid)
            return false;
        ++fieldsRead;
        indicator = a.integerValid(valid, QStringLiteral("indicator"));
        if (!valid)
            return false;
        ++fieldsRead;
        return true;
    }
};

// Follows the same protocol as the category, but with small helpers in place of repeated checks
// and without a progress count.
struct TestTask : EXRESTSerializable {
    QDateTime created, modified, statusChanged, due, reminder;
    int64_t masterId = 0, sequence = 0, outlineLevel = 0, priority = 0, status = 0, repeat = 0,
            repeatFrequency = 0, repeatInterval = 0, repeatOccurrences = 0, projectRef = 0,
            categoryRef = 0, assignedToRef = 0;
    QString name, assignedToName, notes;
    bool flagged = false;

    // The order here is the order in which readWithAdaptor asks for the fields; a field added to
    // one belongs at the same place in the other.
    void writeWithAdaptor(EXRESTAdaptor& a) const override
    {
        a.beginObjectWithName(QStringLiteral("task"));
        a.appendDate(created, QStringLiteral("created"));
        a.appendDate(modified, QStringLiteral("modified"));
        a.appendInteger(masterId, QStringLiteral("masterId"));
        a.appendString(name, QStringLiteral("name"));
        a.appendInteger(sequence, QStringLiteral("sequence"));
        a.appendInteger(outlineLevel, QStringLiteral("outlineLevel"));
        a.appendInteger(priority, QStringLiteral("priority"));
        a.appendInteger(status, QStringLiteral("status"));
        a.appendDate(statusChanged, QStringLiteral("statusChanged"));
        a.appendDate(due, QStringLiteral("due"));
        a.appendInteger(repeat, QStringLiteral("repeat"));
        a.appendInteger(repeatFrequency, QStringLiteral("repeatFrequency"));
        a.appendInteger(repeatInterval, QStringLiteral("repeatInterval"));
        a.appendInteger(repeatOccurrences, QStringLiteral("repeatOccurrences"));
        a.appendDate(reminder, QStringLiteral("reminder"));
        a.appendInteger(projectRef, QStringLiteral("projectRef"));
        a.appendInteger(categoryRef, QStringLiteral("categoryRef"));
        a.appendString(assignedToName, QStringLiteral("assignedToName"));
        a.appendInteger(assignedToRef, QStringLiteral("assignedToRef"));
        a.appendString(notes, QStringLiteral("notes"));
        a.appendBoolean(flagged, QStringLiteral("flagged"));
        a.endObjectWithName(QStringLiteral("task"));
    }
    bool readWithAdaptor(EXRESTAdaptor& a) override
    {
        if (!a.objectValidForName(QStringLiteral("task")))
            return false;
        // Has to start as true, because the helpers call the adaptor only while it holds; starting
        // from false would skip every field and fail the read.
        bool valid = true;
        // The helpers capture the flag by reference, so the first failure turns all later calls
        // into no-ops. If "due" is invalid, statusChanged is already stored while repeat and the
        // fields after it keep their old values.
        const auto date = [&](QDateTime& field, const char* key) {
            if (valid)
                field = a.dateValid(valid, QLatin1String(key));
        };
        const auto integer = [&](int64_t& field, const char* key) {
            if (valid)
                field = a.integerValid(valid, QLatin1String(key));
        };
        const auto string = [&](QString& field, const char* key) {
            if (valid)
                field = a.stringValid(valid, QLatin1String(key));
        };
        date(created, "created");
        date(modified, "modified");
        integer(masterId, "masterId");
        string(name, "name");
        integer(sequence, "sequence");
        integer(outlineLevel, "outlineLevel");
        integer(priority, "priority");
        integer(status, "status");
        date(statusChanged, "statusChanged");
        date(due, "due");
        integer(repeat, "repeat");
        integer(repeatFrequency, "repeatFrequency");
        integer(repeatInterval, "repeatInterval");
        integer(repeatOccurrences, "repeatOccurrences");
        date(reminder, "reminder");
        // The references of a task are read as plain integers; the id reference reader is used by
        // the swatch.
        integer(projectRef, "projectRef");
        integer(categoryRef, "categoryRef");
        string(assignedToName, "assignedToName");
        integer(assignedToRef, "assignedToRef");
        string(notes, "notes");
        // The only boolean field, so the guard is written out here instead of in a helper.
        if (valid)
            flagged = a.booleanValid(valid, QStringLiteral("flagged"));
        return valid;
    }
};

// The value kinds no entity of the task model uses: doubles, colours, id references and the
// element's "id" attribute.
struct TestSwatch : EXRESTSerializable {
    // Filled only by reading, from the object itself and not from a named field; writeWithAdaptor
    // does not append it.
    int64_t id = 0;
    double weight = 0;
    int64_t color = 0;
    int64_t ownerRef = 0;

    void writeWithAdaptor(EXRESTAdaptor& a) const override
    {
        a.beginObjectWithName(QStringLiteral("swatch"));
        a.appendDouble(weight, QStringLiteral("weight"));
        a.appendRGBColor(color, QStringLiteral("color"));
        a.appendInteger(ownerRef, QStringLiteral("ownerRef"));
        a.endObjectWithName(QStringLiteral("swatch"));
    }
    bool readWithAdaptor(EXRESTAdaptor& a) override
    {
        // The id is handed over by address along with the name check, so it may already have
        // changed when a later field makes the read fail.
        if (!a.objectValidForNameGetId(QStringLiteral("swatch"), &id))
            return false;
        bool valid = false;
        weight = a.doubleValid(valid, QStringLiteral("weight"));
        if (!valid)
            return false;
        color = a.rgbColorValid(valid, QStringLiteral("color"));
        if (!valid)
            return false;
        // Written with appendInteger but read through the id reference reader, so a plain integer
        // element has to be acceptable to that reader.
        ownerRef = a.idRefValid(valid, QStringLiteral("ownerRef"));
        return valid;
    }
};

// Parses XML text; the root or null.
inline std::unique_ptr<EXRESTNode> parseXML(const QByteArray& xml)
{
    // The response is a temporary that ends with this statement; the caller owns the returned
    // tree.
    return EXRESTResponse(xml).parseData();
}
