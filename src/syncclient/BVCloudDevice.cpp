/*
 * Writes a cloud device as one element and reads it back through an EXRESTAdaptor, with the same
 * name constants for both directions so that they can't drift apart. The reader checks the element
 * first and then takes its children one by one.
 */
#include "syncclient/BVCloudDevice.h"

#include "rest/EXRESTAdaptor.h"

namespace {

const QString kDevice = QStringLiteral("device");
const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kType = QStringLiteral("type");
const QString kLastSync = QStringLiteral("last-sync");
const QString kIsPrimary = QStringLiteral("is-primary");

} // namespace

void BVCloudDevice::writeWithAdaptor(EXRESTAdaptor& a) const
{
    a.beginObjectWithName(kDevice);
    a.appendInteger(masterId_, kId);
    a.appendString(name_, kName);
    a.appendInteger(type_, kType);
    a.appendDate(synced_, kLastSync);
    a.appendBoolean(primary_, kIsPrimary);
    a.endObjectWithName(kDevice);
}

bool BVCloudDevice::readWithAdaptor(EXRESTAdaptor& a)
{
    if (!a.objectValidForName(kDevice))
        return false;
    bool valid = false;
    // Each field is assigned before valid is tested, so a failed read can leave the device partly
    // changed.
    masterId_ = a.integerValid(valid, kId);
    if (!valid)
        return false;
    name_ = a.stringValid(valid, kName);
    if (!valid)
        return false;
    type_ = int32_t(a.integerValid(valid, kType));
    if (!valid)
        return false;
    synced_ = a.dateValid(valid, kLastSync);
    if (!valid)
        return false;
    primary_ = a.booleanValid(valid, kIsPrimary);
    return valid;
}
