// EXSyncedDevice: a paired device, or a server this computer syncs with. The meaning of type,
// mode and syncing mode belongs to the sync subsystem; a new device has every field 0 or absent.
#pragma once

#include "storage/EXPersistentObject.h"
#include "storage/EXPersistentObjectDescriptor.h"

#include <QStringList>

#include <optional>
#include <vector>

class EXSyncedDeviceDescriptor : public EXPersistentObjectDescriptor {
public:
    EXSyncedDeviceDescriptor();
    std::shared_ptr<EXPersistentObject> createTransient() const override;
};

class EXSyncedDevice : public EXPersistentObject {
public:
    EXSyncedDevice() = default;

    const EXPersistentObjectDescriptor& descriptor() const override;
    static const EXSyncedDeviceDescriptor& syncedDeviceDescriptor();

    std::shared_ptr<EXPersistentObject> createTransientCopy() const override;
    void copyValuesFromObject(const EXPersistentObject& other) override;
    void bindValuesToStatement(EXStatement& statement) const override;
    bool loadValuesFromResultRow(EXStatement& statement) override;

    static std::shared_ptr<EXSyncedDevice> loadSyncedDevice(EXBroker& broker, int64_t oid);
    // The id of the first device with that name and mode; 0 when none or on failure.
    static int64_t deviceIdForName(EXBroker& broker, const QString& name, int32_t mode);
    // Ids of the devices of that mode in row order; nullopt on failure.
    static std::optional<std::vector<int64_t>> listIdsForMode(EXBroker& broker, int32_t mode);
    static bool deleteAllWithBroker(EXBroker& broker);

    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    const std::optional<QStringList>& aliasNames() const { return aliasNames_; }
    void setAliasNames(const std::optional<QStringList>& names) { aliasNames_ = names; }
    int32_t type() const { return type_; }
    void setType(int32_t type) { type_ = type; }
    int32_t mode() const { return mode_; }
    void setMode(int32_t mode) { mode_ = mode; }
    // Kept as 64 bits in memory; stored as a 32-bit integer.
    int64_t authorizationCode() const { return authorizationCode_; }
    void setAuthorizationCode(int64_t code) { authorizationCode_ = code; }
    const QString& trustedToken() const { return trustedToken_; }
    void setTrustedToken(const QString& token) { trustedToken_ = token; }
    int32_t syncingMode() const { return syncingMode_; }
    void setSyncingMode(int32_t mode) { syncingMode_ = mode; }
    // The time of the last sync; invalid when never synced.
    const QDateTime& synced() const { return synced_; }
    void setSynced(const QDateTime& date) { synced_ = date; }

private:
    QString name_;
    std::optional<QStringList> aliasNames_;
    int32_t type_ = 0;
    int32_t mode_ = 0;
    int64_t authorizationCode_ = 0;
    QString trustedToken_;
    int32_t syncingMode_ = 0;
    QDateTime synced_;
};
