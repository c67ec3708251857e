/*
 * Gives stored objects an id and two timestamps, with default behaviour for subclasses to extend.
 * Reading begins at oid while binding begins at created, and both otherwise follow the order in
 * which the base descriptor adds its fields. Copying goes through virtual methods, so a subclass's
 * own fields travel only if it overrides them.
 */
#include "storage/EXPersistentObject.h"

#include "storage/EXPersistentObjectDescriptor.h"
#include "storage/EXStatement.h"

const EXPersistentObjectDescriptor& EXPersistentObject::descriptor() const
{
    return persistentObjectDescriptor();
}

const EXPersistentObjectDescriptor& EXPersistentObject::persistentObjectDescriptor()
{
    static const EXPersistentObjectDescriptor descriptor;
    return descriptor;
}

std::shared_ptr<EXPersistentObject> EXPersistentObject::createTransientCopy() const
{
    return std::make_shared<EXPersistentObject>();
}

void EXPersistentObject::copyValuesFromObject(const EXPersistentObject& other)
{
    oid_ = other.oid_;
    created_ = other.created_;
    modified_ = other.modified_;
}

void EXPersistentObject::bindValuesToStatement(EXStatement& statement) const
{
    statement.bindTimestamp(created_);
    statement.bindTimestamp(modified_);
}

bool EXPersistentObject::loadValuesFromResultRow(EXStatement& statement)
{
    oid_ = statement.readInteger();
    created_ = statement.readTimestamp();
    modified_ = statement.readTimestamp();
    return true;
}

void EXPersistentObject::bindFullTextIndexedValuesToStatement(EXStatement&) const {}

bool EXPersistentObject::willBeMadePersistentWithBroker(EXBroker&)
{
    return true;
}

bool EXPersistentObject::willBeSavedWithBroker(EXBroker&)
{
    return true;
}

void EXPersistentObject::wasMadePersistentWithBroker(EXBroker&) {}

void EXPersistentObject::wasSavedWithBroker(EXBroker&) {}

std::shared_ptr<EXPersistentObject> EXPersistentObject::copy() const
{
    auto result = createTransientCopy();
    result->copyValuesFromObject(*this);
    return result;
}

void EXPersistentObject::copyValuesFromObjectOmittingId(const EXPersistentObject& other)
{
    // The virtual copy overwrites oid_ as well, so the id is set aside and put back: object 7
    // copying from object 9 takes 9's values and stays 7.
    const int64_t ownId = oid_;
    copyValuesFromObject(other);
    oid_ = ownId;
}

bool EXPersistentObject::loadIdFromInsertRow(const EXStatement& statement)
{
    // oid_ is replaced even when the result is false, so the previous id is lost then.
    oid_ = statement.readLastInsertedId();
    return oid_ > 0;
}

std::optional<EXLocator> EXPersistentObject::locator() const
{
    // The base descriptor's tag is 0, so a class that keeps it gets no locator whatever its oid.
    const int64_t tag = descriptor().tag();
    if (tag < 1 || oid_ < 1)
        return std::nullopt;
    return EXLocator{tag, oid_};
}
