/*
 * Supplies the number-to-name maps of the backup format. Each accessor hands its names to
 * mapping(), which numbers them from 0 in list order, and keeps the result in a function-local
 * static that later calls share by reference. A name's place is therefore its code: inserting or
 * moving one renumbers those behind it, so a new name belongs at the end.
 */
#include "model/ETBrivantaBackupConstants.h"

#include <initializer_list>

namespace {

// A map of the names in number order from 0.
EXXMLEnumMap mapping(std::initializer_list<const char*> names)
{
    EXXMLEnumMap map;
    int64_t number = 0;
    for (const char* name : names)
        map.setObject(QString::fromLatin1(name), number++);
    return map;
}

} // namespace

const EXXMLEnumMap& ETBrivantaBackupConstants::colorMapping()
{
    static const EXXMLEnumMap map = mapping(
        {"Gray", "Purple", "Violet", "Blue", "Cyan", "Green", "Orange", "Red"});
    return map;
}

const EXXMLEnumMap& ETBrivantaBackupConstants::indicatorMapping()
{
    // Seven names to a row, so the rows begin at 0, 7, 14, 21 and 28: Errands is 7 and Star is 28.
    static const EXXMLEnumMap map = mapping(
        {"Default", "Phone", "Email",    "Question", "Issue",     "Idea",         "Agenda",
         "Errands", "Computer", "Home",  "Office",   "Review",    "Gear",         "Music",
         "Photo",   "Wave",  "Decision", "Hammer",   "Money",     "Megaphone",    "App",
         "Brush",   "Bug",   "Car",      "Cloud",    "Cooking",   "Game",         "Plane",
         "Star",    "TV",    "Brain",    "Gift",     "Speechbubble", "Video"});
    return map;
}

const EXXMLEnumMap& ETBrivantaBackupConstants::priorityMapping()
{
    static const EXXMLEnumMap map = mapping({"Trivial", "Low", "Medium", "High", "Critical"});
    return map;
}

const EXXMLEnumMap& ETBrivantaBackupConstants::projectStatusMapping()
{
    // Not interchangeable with the task statuses: Completed is 3 here and 5 there.
    static const EXXMLEnumMap map
        = mapping({"NotStarted", "Active", "OnHold", "Completed", "Canceled"});
    return map;
}

const EXXMLEnumMap& ETBrivantaBackupConstants::taskStatusMapping()
{
    // Numbers lie one above the status codes of BVTaskVocabulary: Inbox is 1 here and 0 there.
    // Some names differ from the title keys too, such as Scratchpad and Canceled.
    static const EXXMLEnumMap map = mapping({"Scratchpad", "Inbox", "Someday", "Actionable",
                                             "InProgress", "Completed", "Canceled", "Trash"});
    return map;
}

const EXXMLEnumMap& ETBrivantaBackupConstants::taskSourceMapping()
{
    static const EXXMLEnumMap map = mapping({"None", "Reminder"});
    return map;
}

const EXXMLEnumMap& ETBrivantaBackupConstants::taskRepeatMapping()
{
    // Same numbers as the repeat codes in BVTaskVocabulary, but the last name is Custom, not its
    // title key CustomD.
    static const EXXMLEnumMap map
        = mapping({"Never", "EveryDay", "EveryWeek", "EveryTwoWeeks", "EveryMonth",
                   "EveryTwoMonths", "EveryQuarter", "EveryYear", "Custom"});
    return map;
}

const EXXMLEnumMap& ETBrivantaBackupConstants::customRepeatFrequencyMapping()
{
    // Matches the frequency numbers of ETCustomRepeat.
    static const EXXMLEnumMap map = mapping({"Daily", "Weekly", "Monthly", "Yearly"});
    return map;
}

const EXXMLEnumMap& ETBrivantaBackupConstants::actionStatusMapping()
{
    static const EXXMLEnumMap map = mapping({"Actionable", "InProgress", "Completed"});
    return map;
}

const EXXMLEnumMap& ETBrivantaBackupConstants::attachmentTypeMapping()
{
    static const EXXMLEnumMap map = mapping({"Link"});
    return map;
}
