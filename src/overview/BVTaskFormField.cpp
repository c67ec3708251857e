/*
 * Turns one field of a task into the QVariant a form shows: a single switch reads the matching
 * getter, and project and category references and dates go through a helper first.
 */
#include "overview/BVTaskFormField.h"

#include "overview/BVDetailController.h"

#include "model/BVTask.h"

namespace {

// A QVariant wrapped around an invalid QDateTime still answers true to isValid(), so a task
// without a date gets an empty QVariant instead.
QVariant dateValue(const QDateTime& date)
{
    return date.isValid() ? QVariant(date) : QVariant();
}

} // namespace

QVariant BVTaskFormFieldValue(const BVTask& task, BVTaskFormField field)
{
    switch (field) {
    case BVTaskFormField::Subject:
        return task.name();
    case BVTaskFormField::Project:
        return BVDetailController::idValue(task.projectRef());
    case BVTaskFormField::Status:
        return qint64(task.status());
    case BVTaskFormField::Priority:
        return qint64(task.priority());
    case BVTaskFormField::Flagged:
        return task.flagged();
    case BVTaskFormField::Due:
        return dateValue(task.due());
    case BVTaskFormField::Repeat:
        return qint64(task.repeat());
    case BVTaskFormField::Reminder:
        return dateValue(task.reminder());
    case BVTaskFormField::Category:
        return BVDetailController::idValue(task.categoryRef());
    case BVTaskFormField::AssignedTo:
        return task.assignedToName();
    case BVTaskFormField::Notes:
        return task.notes();
    case BVTaskFormField::None:
        break;
    }
    return QVariant();
}
