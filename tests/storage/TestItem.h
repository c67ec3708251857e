// A stored class with a field of every type, shared by the storage tests and benchmarks.
#pragma once

#include "storage/EXPersistentObjectDescriptor.h"
#include "storage/EXStatement.h"
#include "storage/EXSyncedObject.h"
#include "storage/EXSyncedObjectDescriptor.h"

#include <QStringList>

// A synced class with one field of every type; name and notes are full-text indexed.
class TestItemDescriptor : public EXSyncedObjectDescriptor {
public:
    // The order of the fields is a contract: bindValuesToStatement and loadValuesFromResultRow go
    // through them by position, after the base class's own. A field added here needs the same
    // place in both, and a line in copyValuesFromObject.
    TestItemDescriptor()
    {
        setName(QStringLiteral("item"));
        // Having a tag is what lets a broker cache statements for this class; the caching test
        // compares it with an untagged one.
        setTag(5);
        addFieldWithNameTypeFullTextIndexed(QStringLiteral("name"), EXFieldTypeString, true);
        addFieldWithName(QStringLiteral("flag"), EXFieldTypeBoolean);
        addFieldWithName(QStringLiteral("count"), EXFieldTypeInteger, true);
        addFieldWithName(QStringLiteral("ratio"), EXFieldTypeDouble);
        addFieldWithName(QStringLiteral("due"), EXFieldTypeTimestamp);
        addFieldWithName(QStringLiteral("project_ref"), EXFieldTypeObjectId);
        addFieldWithName(QStringLiteral("data"), EXFieldTypeBlob);
        addFieldWithName(QStringLiteral("tags"), EXFieldTypeStringArray);
        addFieldWithName(QStringLiteral("day"), EXFieldTypeDateOnly);
        addFieldWithNameTypeFullTextIndexed(QStringLiteral("notes"), EXFieldTypeString, true);
    }
    // Defined below TestItem, since it needs the complete class.
    std::shared_ptr<EXPersistentObject> createTransient() const override;
};

class TestItem : public EXSyncedObject {
public:
    // Built at first use and shared by all items. C++ makes this initialisation thread-safe, which
    // matters because tests persist items from several threads.
    static const TestItemDescriptor& itemDescriptor()
    {
        static const TestItemDescriptor descriptor;
        return descriptor;
    }
    const EXPersistentObjectDescriptor& descriptor() const override { return itemDescriptor(); }
    std::shared_ptr<EXPersistentObject> createTransientCopy() const override
    {
        return std::make_shared<TestItem>();
    }
    // An object of another class passes on only what the base class copies. refusePersist is left
    // out, so a copy of a refusing item does not refuse.
    void copyValuesFromObject(const EXPersistentObject& other) override
    {
        EXSyncedObject::copyValuesFromObject(other);
        if (const auto* item = dynamic_cast<const TestItem*>(&other)) {
            name = item->name;
            flag = item->flag;
            count = item->count;
            ratio = item->ratio;
            due = item->due;
            projectRef = item->projectRef;
            data = item->data;
            tags = item->tags;
            day = item->day;
            notes = item->notes;
        }
    }
    // Each bind takes the next parameter, so the base class must come first and the order must
    // match the descriptor.
    void bindValuesToStatement(EXStatement& s) const override
    {
        EXSyncedObject::bindValuesToStatement(s);
        s.bindString(name);
        s.bindBoolean(flag);
        s.bindInteger(count);
        s.bindDouble(ratio);
        s.bindTimestamp(due);
        s.bindInteger(projectRef);
        s.bindBlob(data);
        s.bindStringArray(tags);
        s.bindDateOnly(day);
        s.bindString(notes);
    }
    // Reads every column even when the base class reports failure, and returns the base class's
    // result.
    bool loadValuesFromResultRow(EXStatement& s) override
    {
        const bool loaded = EXSyncedObject::loadValuesFromResultRow(s);
        name = s.readString();
        flag = s.readBoolean();
        count = s.readInteger();
        ratio = s.readDouble();
        due = s.readTimestamp();
        projectRef = s.readInteger();
        data = s.readBlob();
        tags = s.readStringArray();
        day = s.readDateOnly();
        notes = s.readString();
        return loaded;
    }
    // Covers just the two fields that the descriptor marks as full-text indexed, in the same
    // order.
    void bindFullTextIndexedValuesToStatement(EXStatement& s) const override
    {
        s.bindString(name);
        s.bindString(notes);
    }
    // Lets a test make an item decline to be stored by setting refusePersist.
    bool willBeMadePersistentWithBroker(EXBroker&) override { return !refusePersist; }
    bool supportsAutoSyncing() const override { return true; }

    QString name;
    bool flag = false;
    int64_t count = 0;
    double ratio = 0.0;
    QDateTime due;
    int64_t projectRef = 0;
    QByteArray data;
    // Optional, so that no value and an empty list stay distinct.
    std::optional<QStringList> tags;
    std::optional<EXDateOnly> day;
    QString notes;
    bool refusePersist = false;
};

inline std::shared_ptr<EXPersistentObject> TestItemDescriptor::createTransient() const
{
    return std::make_shared<TestItem>();
}

