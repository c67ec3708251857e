// Builds the application's tables as an older schema version stored them: each table's first
// definition plus the columns the upgrade steps up to that version added (at the end, as ALTER
// TABLE adds them), the sync tables from version 3 on, the full-text table from version 7 on and
// the indexes of version 11 on; then fills them with a small world of rows whose values the
// upgrade must keep.
#pragma once

#include "model/BVCategoryDescriptor.h"
#include "model/BVProjectDescriptor.h"
#include "model/BVRepositoryDescriptor.h"
#include "model/BVTaskDescriptor.h"
#include "storage/EXBroker.h"
#include "storage/EXStatement.h"

#include <QStringList>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

namespace legacy {

// One table's history. A version's layout is the first definition followed by every added group
// whose version is not above it.
struct Table {
    const char* name;
    int since;           // the first version that has the table
    const char* columns; // its first definition
    // (first version with them, columns) in the order the steps added them
    std::vector<std::pair<int, QStringList>> added;
};

// The list is built once and lives until the program ends, so references into it stay valid.
// Definitions must separate columns with a comma and one space and use no such pair inside a
// column, because columnsAt() splits on it. A new upgrade step belongs at the end of a table's
// groups, to keep the column order that ALTER TABLE gives.
inline const std::vector<Table>& tables()
{
    static const std::vector<Table> all = {
        {"bv_repository",
         0,
         "bv_oid integer PRIMARY KEY AUTOINCREMENT, bv_schema_version integer, bv_hint_add_task "
         "integer, bv_hint_add_category integer, bv_hint_add_project integer, bv_hint_next_task "
         "integer",
         {{3, {"bv_created double", "bv_modified double"}}}},
        {"bv_category",
         0,
         "bv_oid integer PRIMARY KEY AUTOINCREMENT, bv_sequence integer, bv_type integer, bv_name "
         "varchar, bv_indicator integer",
         {{3, {"bv_created double", "bv_modified double", "bv_master_id integer"}},
          {9, {"bv_created_locally double", "bv_modified_locally double"}}}},
        {"bv_project",
         0,
         "bv_oid integer PRIMARY KEY AUTOINCREMENT, bv_sequence integer, bv_type integer, bv_name "
         "varchar, bv_indicator integer, bv_status integer, bv_status_changed double, "
         "bv_category_ref integer, bv_notes varchar, bv_priority integer",
         {{3, {"bv_created double", "bv_modified double", "bv_master_id integer"}},
          {6, {"bv_tag varchar", "bv_due double"}},
          {9, {"bv_created_locally double", "bv_modified_locally double"}}}},
        {"bv_task",
         0,
         "bv_oid integer PRIMARY KEY AUTOINCREMENT, bv_sequence integer, bv_name varchar, "
         "bv_priority integer, bv_status integer, bv_status_changed double, bv_due double, "
         "bv_project_ref integer, bv_category_ref integer, bv_assigned_to_name varchar, "
         "bv_assigned_to_ref integer, bv_notes varchar",
         {{2, {"bv_outline_level integer", "bv_repeat integer"}},
          {3, {"bv_created double", "bv_modified double", "bv_master_id integer"}},
          {4, {"bv_flagged integer"}},
          {9,
           {"bv_created_locally double", "bv_modified_locally double",
            "bv_repeat_frequency integer", "bv_repeat_interval integer",
            "bv_repeat_occurrences integer", "bv_reminder double"}}}},
        {"bv_synced_device",
         3,
         "bv_oid integer PRIMARY KEY AUTOINCREMENT, bv_created double, bv_modified double, "
         "bv_name varchar, bv_type integer, bv_mode integer, bv_authorization_code integer, "
         "bv_trusted_token varchar, bv_synced double",
         {{8, {"bv_alias_names varchar", "bv_syncing_mode integer"}}}},
        {"bv_deleted_synced_object",
         3,
         "bv_oid integer PRIMARY KEY AUTOINCREMENT, bv_created double, bv_modified double, "
         "bv_master_id integer, bv_descriptor_tag integer, bv_deleted double, bv_deleted_id "
         "integer",
         {{10, {"bv_created_locally double", "bv_modified_locally double"}}}},
    };
    return all;
}

inline bool exec(EXBroker& broker, const QString& sql)
{
    return broker.createStatement()->prepareAndExecute(sql);
}

// Names of the columns a table has at a version, in table order. For bv_category, version 0 gives
// five names, version 3 adds three to make eight, and version 9 adds two more to make ten. The
// version test must match the one in buildAtVersion(), or insert() would name columns that were
// not created or leave out some that were.
inline QStringList columnsAt(const Table& table, int version)
{
    QStringList columns;
    // Only the first word of each definition is kept: "bv_oid integer PRIMARY KEY AUTOINCREMENT"
    // becomes "bv_oid".
    for (const QString& column : QString::fromLatin1(table.columns).split(", "))
        columns.append(column.section(' ', 0, 0));
    for (const auto& [since, added] : table.added)
        if (version >= since)
            for (const QString& column : added)
                columns.append(column.section(' ', 0, 0));
    return columns;
}

// Inserts one row into `table` with the values of those `values` columns the table has.
inline bool insert(EXBroker& broker, const Table& table, int version,
                   const std::vector<std::pair<const char*, QString>>& values)
{
    const QStringList have = columnsAt(table, version);
    QStringList names, literals;
    // A column the version lacks is dropped without an error, which lets one list of values serve
    // all versions. A misspelt column name disappears just as quietly. The literals go into the
    // SQL unchanged, so text values must bring their own single quotes.
    for (const auto& [column, literal] : values)
        if (have.contains(QLatin1String(column))) {
            names.append(QLatin1String(column));
            literals.append(literal);
        }
    // Passing all three arguments in one call fills the places in a single pass, so a percent sign
    // in a literal is not taken for another place.
    return exec(broker, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(QLatin1String(table.name), names.join(", "),
                                 literals.join(", ")));
}

// Names are compared as text, not by pointer. An unknown name gives the first table,
// bv_repository, instead of an error, so a typing mistake in a caller shows up only through that
// table's columns.
inline const Table& table(const char* name)
{
    for (const Table& t : tables())
        if (QLatin1String(t.name) == QLatin1String(name))
            return t;
    return tables().front();
}

// The tables of `version` with their rows: the repository row (hint flags for adding tasks and
// for the next task set), categories "${ToDos}" (1) and "Calls" (2), projects
// "${Miscellaneous}" (1) and "Garden" (2, in Calls, with notes and tag), four tasks of Garden,
// and from version 3 a paired device "Laptop" and a deletion record of master id 42. Created
// times are 1000 + id (500 for the repository), modified times 2000 + id.
inline bool buildAtVersion(EXBroker& broker, int version)
{
    // The database must not contain these tables yet, since CREATE TABLE fails on an existing one.
    // Such a failure ends the build at once and leaves what was already created in place.
    for (const Table& t : tables()) {
        if (version < t.since)
            continue;
        QString sql = QStringLiteral("CREATE TABLE %1 ( %2").arg(QLatin1String(t.name),
                                                                QLatin1String(t.columns));
        // Appends the groups in the order of the upgrade steps. For bv_task at version 4 these are
        // the two columns of version 2, the three of version 3 and the one of version 4, making 18
        // with the first twelve.
        for (const auto& [since, added] : t.added)
            if (version >= since)
                sql += ", " + added.join(", ");
        if (!exec(broker, sql + " )"))
            return false;
    }
    // The statements come from the current descriptors, so a change to an index there also changes
    // what is built here. They run after the loop because an index needs its table.
    if (version >= 11) {
        QStringList indexes = BVTaskDescriptor::indexStatements()
            + BVProjectDescriptor::indexStatements() + BVCategoryDescriptor::indexStatements()
            + BVRepositoryDescriptor::deletedSyncedObjectIndexStatements();
        for (const QString& sql : indexes)
            if (!exec(broker, sql))
                return false;
    }
    // The rebuild of version 7 made the full-text table (with the default tokenizer, which
    // version 14 replaced).
    if (version >= 7
        && !exec(broker, QStringLiteral("CREATE VIRTUAL TABLE bv_task_fts USING fts4( "
                                        "bv_task_fts_name, bv_task_fts_assigned_to_name, "
                                        "bv_task_fts_notes%1 )")
                             .arg(version >= 14 ? ", tokenize=unicode61" : "")))
        return false;

    // The version is also stored in the repository row, so the recorded number and the actual
    // layout agree.
    const QString v = QString::number(version);
    // From here on a failed insert leaves the flag false, and the && chains then skip the inserts
    // that follow.
    bool ok = insert(broker, table("bv_repository"), version,
                     {{"bv_oid", "1"}, {"bv_schema_version", v}, {"bv_hint_add_task", "1"},
                      {"bv_hint_add_category", "0"}, {"bv_hint_add_project", "0"},
                      {"bv_hint_next_task", "1"}, {"bv_created", "500"}, {"bv_modified", "500"}});
    // The columns shared by the synced tables. Id 2 gives created 1002 and modified 2002, with the
    // same values for the local times. The ids are set explicitly because other rows refer to
    // them. The list suits every version, as insert() leaves out what a table does not have yet.
    auto synced = [](int id) {
        return std::vector<std::pair<const char*, QString>>{
            {"bv_oid", QString::number(id)},
            {"bv_created", QString::number(1000 + id)},
            {"bv_modified", QString::number(2000 + id)},
            {"bv_master_id", "0"},
            {"bv_created_locally", QString::number(1000 + id)},
            {"bv_modified_locally", QString::number(2000 + id)}};
    };
    // `values` with `more` added, a column given in both taking the value of `more`.
    auto with = [](std::vector<std::pair<const char*, QString>> values,
                   const std::vector<std::pair<const char*, QString>>& more) {
        for (const auto& [column, literal] : more) {
            // Compares the text of the names, since equal literals need not share an address.
            auto same = std::find_if(values.begin(), values.end(), [&](const auto& value) {
                return QLatin1String(value.first) == QLatin1String(column);
            });
            // Replacing the value keeps a column from appearing twice in the INSERT. The deletion
            // record needs this: synced() sets its master id to 0, and the 42 given with it takes
            // that place.
            if (same != values.end())
                same->second = literal;
            else
                values.emplace_back(column, literal);
        }
        return values;
    };
    const Table& category = table("bv_category");
    ok = ok
        && insert(broker, category, version,
                  with(synced(1), {{"bv_sequence", "1"}, {"bv_type", "1"},
                                   {"bv_name", "'${ToDos}'"}, {"bv_indicator", "1"}}))
        && insert(broker, category, version,
                  with(synced(2), {{"bv_sequence", "2"}, {"bv_type", "2"}, {"bv_name", "'Calls'"},
                                   {"bv_indicator", "2"}}));
    const Table& project = table("bv_project");
    // The first project names no notes, tag or due date, so those columns stay NULL where they
    // exist. Garden gives all three, but its tag and due date are stored only from version 6 on.
    ok = ok
        && insert(broker, project, version,
                  with(synced(1), {{"bv_sequence", "1"}, {"bv_type", "0"},
                                   {"bv_name", "'${Miscellaneous}'"}, {"bv_indicator", "101"},
                                   {"bv_status", "1"}, {"bv_status_changed", "0"},
                                   {"bv_category_ref", "0"}, {"bv_priority", "2"}}))
        && insert(broker, project, version,
                  with(synced(2), {{"bv_sequence", "2"}, {"bv_type", "1"},
                                   {"bv_name", "'Garden'"}, {"bv_indicator", "100"},
                                   {"bv_status", "1"}, {"bv_status_changed", "3000"},
                                   {"bv_category_ref", "2"}, {"bv_notes", "'Soil first'"},
                                   {"bv_priority", "1"}, {"bv_tag", "'gdn'"},
                                   {"bv_due", "0"}}));
    // Tasks: name, status, sequence (an Inbox task kept a position before version 5).
    const std::tuple<const char*, int, int> tasks[] = {
        {"dig beds", 2, 1}, {"buy seeds", 3, 2}, {"plan rows", 4, 3},
        {"ask neighbour", 0, version < 5 ? 4 : 0}};
    // The tasks get ids 1 to 4 in the order listed, so "ask neighbour" is task 4 with created time
    // 1004.
    int id = 1;
    for (const auto& [name, status, sequence] : tasks) {
        // All four tasks point to project 2 and category 2, the explicit ids of Garden and Calls.
        // The assignee columns are not named and stay NULL.
        ok = ok
            && insert(broker, table("bv_task"), version,
                      with(synced(id++),
                           {{"bv_sequence", QString::number(sequence)},
                            {"bv_name", QStringLiteral("'%1'").arg(QLatin1String(name))},
                            {"bv_priority", "2"},
                            {"bv_status", QString::number(status)},
                            {"bv_status_changed", "3000"},
                            {"bv_due", "0"},
                            {"bv_project_ref", "2"},
                            {"bv_category_ref", "2"},
                            {"bv_notes", "'garden work'"},
                            {"bv_outline_level", "0"},
                            {"bv_repeat", "0"},
                            {"bv_flagged", "0"},
                            {"bv_repeat_frequency", "0"},
                            {"bv_repeat_interval", "0"},
                            {"bv_repeat_occurrences", "0"},
                            {"bv_reminder", "0"}}));
    }
    // This copies from bv_task and so has to follow the task inserts. Using bv_oid as the docid
    // ties each full-text row to its task. The assignee column is left unfilled, like the one in
    // the tasks.
    if (version >= 7)
        ok = ok
            && exec(broker, "INSERT INTO bv_task_fts (docid, bv_task_fts_name, bv_task_fts_notes) "
                            "SELECT bv_oid, bv_name, bv_notes FROM bv_task");
    // Before version 3 the two sync tables do not exist, and an insert would fail and turn the
    // whole result false. The device's alias names and syncing mode are stored only from version 8
    // on.
    if (version >= 3)
        ok = ok
            && insert(broker, table("bv_synced_device"), version,
                      {{"bv_oid", "1"},
                       {"bv_created", "1001"},
                       {"bv_modified", "2001"},
                       {"bv_name", "'Laptop'"},
                       {"bv_alias_names", "'\"Old laptop\"'"},
                       {"bv_type", "1"},
                       {"bv_mode", "2"},
                       {"bv_authorization_code", "1234"},
                       {"bv_trusted_token", "'token'"},
                       {"bv_syncing_mode", "0"},
                       {"bv_synced", "4000"}})
            && insert(broker, table("bv_deleted_synced_object"), version,
                      with(synced(1), {{"bv_master_id", "42"},
                                       {"bv_descriptor_tag", "3"},
                                       {"bv_deleted", "4000"},
                                       {"bv_deleted_id", "9"}}));
    // False means that at least one statement failed; the tables and rows made before it are still
    // in the database.
    return ok;
}

} // namespace legacy
