// BVCloudDevice: one device registered with the user's cloud account, as the service lists it:
// its id on the service, name, type, last synchronisation and primary flag.
#pragma once

#include "rest/EXRESTSerializable.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

class BVCloudDevice : public EXRESTSerializable {
public:
    BVCloudDevice() = default;

    // The device's id on the service; 0 at creation.
    int64_t masterId() const { return masterId_; }
    void setMasterId(int64_t masterId) { masterId_ = masterId; }
    // Null at creation.
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    // The device type code (3 is a Mac); 0 at creation.
    int32_t type() const { return type_; }
    void setType(int32_t type) { type_ = type; }
    // The device's last synchronisation; invalid before the first (and at creation).
    const QDateTime& synced() const { return synced_; }
    void setSynced(const QDateTime& synced) { synced_ = synced; }
    // Whether the service marks it as the account's primary device.
    bool isPrimary() const { return primary_; }
    void setPrimary(bool primary) { primary_ = primary; }

    // Element "device" with "id", "name", "type", "last-sync" and "is-primary", in that order.
    void writeWithAdaptor(EXRESTAdaptor& adaptor) const override;
    // True when the node is a "device" with all five children; values are stored as they are
    // read, and the first missing child ends the read with false.
    bool readWithAdaptor(EXRESTAdaptor& adaptor) override;

private:
    int64_t masterId_ = 0;
    QString name_;
    int32_t type_ = 0;
    QDateTime synced_;
    bool primary_ = false;
};
