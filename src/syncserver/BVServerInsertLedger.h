// BVServerInsertLedger: what the sync server inserted for each device's client-inserted objects
// since that device's last completed run, so that objects sent again (the reply was lost, the
// client was killed before it stored the ids) get the ids given the first time instead of being
// inserted twice. Kept in a table of the server's database; written in the transaction that
// inserts the objects.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class EXBroker;

class BVServerInsertLedger {
public:
    // Kinds of object (the first column of the table).
    enum Kind { KindCategory = 0, KindProject = 1, KindTask = 2 };

    // What identifies a client's object across its runs: its creation time on the client's
    // clock and its name. Null when the object carries no creation time (it is then never
    // recognised).
    static QString fingerprint(const QDateTime& clientCreated, const QString& name);

    // The ledger of one device and kind for one call; `broker` must outlive it.
    BVServerInsertLedger(EXBroker& broker, int64_t deviceId, Kind kind);
    ~BVServerInsertLedger();
    BVServerInsertLedger(const BVServerInsertLedger&) = delete;
    BVServerInsertLedger& operator=(const BVServerInsertLedger&) = delete;

    // The server ids remembered for each of `fingerprints` (null ones are skipped), in the order
    // they were inserted; nullopt on failure. Read in a transaction of its own (the table is
    // made at the first use on the broker's connection), so it holds only what earlier calls
    // remembered.
    std::optional<std::map<QString, std::vector<int64_t>>>
    remembered(const std::vector<QString>& fingerprints);
    // Remembers one inserted object: held until write() stores what is held, inside the
    // transaction that inserted the objects; discard() drops it when that transaction is rolled
    // back.
    void remember(const QString& fingerprint, int64_t serverId);
    bool write();
    void discard() { held_.clear(); }

    // Forgets the device's objects (its run committed: it holds every id now); every device's
    // with `deviceId` 0 (the repository was cleared). In a transaction of its own unless one is
    // open.
    static bool forget(EXBroker& broker, int64_t deviceId);

private:
    EXBroker& broker_;
    int64_t deviceId_;
    Kind kind_;
    std::vector<std::pair<QString, int64_t>> held_;
};
