// EXPersistentObject: the base of every stored object (object id, creation and modification
// times). Objects bind and read their columns in exactly their descriptor's field order, each
// class handling its own fields after its base class's. Shared as std::shared_ptr.
#pragma once

#include "storage/EXLocator.h"

#include <QDateTime>

#include <cstdint>
#include <memory>
#include <optional>

class EXBroker;
class EXPersistentObjectDescriptor;
class EXStatement;
class EXSyncedObject;

class EXPersistentObject {
public:
    EXPersistentObject() = default;
    virtual ~EXPersistentObject() = default;

    // The shared descriptor of the object's class (process lifetime).
    virtual const EXPersistentObjectDescriptor& descriptor() const;
    static const EXPersistentObjectDescriptor& persistentObjectDescriptor();

    // A new empty object of the same class.
    virtual std::shared_ptr<EXPersistentObject> createTransientCopy() const;
    // Copies oid, created and modified; subclasses copy their own fields after calling this
    // and ignore an `other` of an unrelated class.
    virtual void copyValuesFromObject(const EXPersistentObject& other);
    // Binds every column but oid, in descriptor order.
    virtual void bindValuesToStatement(EXStatement& statement) const;
    // Reads every column including oid, in descriptor order.
    virtual bool loadValuesFromResultRow(EXStatement& statement);
    // Binds the full-text columns in field order; nothing in the base.
    virtual void bindFullTextIndexedValuesToStatement(EXStatement& statement) const;
    // Veto hooks (true lets the write happen) and notifications after a successful write.
    virtual bool willBeMadePersistentWithBroker(EXBroker& broker);
    virtual bool willBeSavedWithBroker(EXBroker& broker);
    virtual void wasMadePersistentWithBroker(EXBroker& broker);
    virtual void wasSavedWithBroker(EXBroker& broker);
    // Non-null for objects that sync.
    virtual EXSyncedObject* asSyncedObject() { return nullptr; }
    const EXSyncedObject* asSyncedObject() const
    {
        return const_cast<EXPersistentObject*>(this)->asSyncedObject();
    }

    // createTransientCopy followed by copyValuesFromObject(*this).
    std::shared_ptr<EXPersistentObject> copy() const;
    // Copies all values but keeps this object's own oid.
    void copyValuesFromObjectOmittingId(const EXPersistentObject& other);
    // Takes the statement's last inserted row id as oid; true when it is above 0.
    bool loadIdFromInsertRow(const EXStatement& statement);
    // The object's locator when both tag and oid are 1 or more.
    std::optional<EXLocator> locator() const;

    int64_t oid() const { return oid_; }
    void setOid(int64_t oid) { oid_ = oid; }
    // Invalid QDateTime means absent.
    const QDateTime& created() const { return created_; }
    void setCreated(const QDateTime& date) { created_ = date; }
    const QDateTime& modified() const { return modified_; }
    void setModified(const QDateTime& date) { modified_ = date; }

protected:
    EXPersistentObject(const EXPersistentObject&) = default;
    EXPersistentObject& operator=(const EXPersistentObject&) = default;

private:
    int64_t oid_ = 0;
    QDateTime created_;
    QDateTime modified_;
};
