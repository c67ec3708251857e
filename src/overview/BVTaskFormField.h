// BVTaskFormField: the fields of a task as the task and quick-entry forms show them, and the
// value each field shows for a task (the forms' valueForField).
#pragma once

#include <QVariant>

class BVTask;

enum class BVTaskFormField {
    Subject,
    Project,
    Status,
    Priority,
    Flagged,
    Due,
    Repeat,
    Reminder,
    Category,
    AssignedTo,
    Notes,
    None,
};

// By the editor-type table: strings, decimal id strings for project and category, integer
// codes, a bool, dates (invalid QVariant for none); invalid for None.
QVariant BVTaskFormFieldValue(const BVTask& task, BVTaskFormField field);
