// ETBrivantaBackupConstants: the names the backup's exchange format gives to its numeric codes,
// one shared two-way map (number to name) per vocabulary, built once on first use.
#pragma once

#include "values/EXXMLType.h"

class ETBrivantaBackupConstants {
public:
    ETBrivantaBackupConstants() = delete;

    // 0 Gray .. 7 Red.
    static const EXXMLEnumMap& colorMapping();
    // 0 Default .. 33 Video.
    static const EXXMLEnumMap& indicatorMapping();
    // 0 Trivial .. 4 Critical.
    static const EXXMLEnumMap& priorityMapping();
    // 0 NotStarted, 1 Active, 2 OnHold, 3 Completed, 4 Canceled.
    static const EXXMLEnumMap& projectStatusMapping();
    // 0 Scratchpad, 1 Inbox, 2 Someday, 3 Actionable, 4 InProgress, 5 Completed, 6 Canceled,
    // 7 Trash.
    static const EXXMLEnumMap& taskStatusMapping();
    // 0 None, 1 Reminder.
    static const EXXMLEnumMap& taskSourceMapping();
    // 0 Never .. 8 Custom.
    static const EXXMLEnumMap& taskRepeatMapping();
    // 0 Daily, 1 Weekly, 2 Monthly, 3 Yearly.
    static const EXXMLEnumMap& customRepeatFrequencyMapping();
    // 0 Actionable, 1 InProgress, 2 Completed.
    static const EXXMLEnumMap& actionStatusMapping();
    // 0 Link.
    static const EXXMLEnumMap& attachmentTypeMapping();
};
