// FakeCloud: a stand-in for the cloud service, as tests and the runner program talk to it: it
// checks the application key and the signature of every call (SHA-1, MD5 for "tl." calls),
// keeps accounts and tokens, devices, synchronisations, categories, projects and tasks with
// their ids and order, and a change log from which it answers each device's changes since its
// last synchronisation. Switches make it answer wrongly. Written apart from the client on
// purpose: it parses forms and writes replies itself, so the two check each other.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

class FakeCloud {
public:
    enum class Fault {
        None,
        FewerIds, // an insert answers one id fewer than it inserted
        ZeroId, // an insert answers 0 in place of its first id
        LeaveIdsOut, // a list answer leaves its last object out
        LeavePreviousIdsOut, // a list answer leaves out the previous ids asked for
        NotOk, // stat="fail" with the code 1
        NotXml, // a body that is no XML
        NoReply, // no answer ever comes
        LeaveCountsOut, // a synchronisation's start answers no task counts
        Redirect, // a redirection to the same call elsewhere
        HugeReply, // a well-formed "ok" reply of hugeReplySize() bytes
        OtherVersion, // the protocol information names version "2.0"
    };

    // One call as it arrived.
    struct Request {
        QString method;
        QList<QPair<QString, QString>> arguments; // decoded, in the order sent
        QByteArray body;
        // The value of the last argument of that name; null when there is none.
        QString value(const QString& name) const;
        int count(const QString& name) const;
    };

    struct Answer {
        QByteArray body;
        bool never = false; // hold the reply back for good
        int status = 200;
        QString location; // for a redirection
    };

    // Service error codes beyond those the client explains.
    static constexpr int kInvalidApiKey = 100;
    static constexpr int kInvalidSignature = 96;
    static constexpr int kInvalidToken = 98;
    static constexpr int kLoginFailed = 97;
    static constexpr int kNotFound = 80;
    static constexpr int kBadArguments = 2;
    static constexpr int kNoSynchronization = 44;

    // The application key and signing secret the client uses.
    static QString apiKey() { return QStringLiteral("3f9a1c7e5b2d8046e1c9a7b3f5d2e8c4a6b0d9f1"); }
    static QString signingSecret()
    {
        return QStringLiteral("7f1c5a7c4a7c7473f3c0d2c1e4a0408f6c0a5f0e");
    }

    // Answers one form body (the POST body of the path "api"). Thread-safe.
    Answer handle(const QByteArray& formBody);

    // Set-up and inspection for tests; all thread-safe.
    // Adds an account and answers its token.
    QString addUser(const QString& login, const QString& password, const QString& email);
    // Adds an object of kind 0 (categories), 1 (projects) or 2 (tasks) for the user with the
    // given fields (element name to text; "id" and "sequence" are the service's own), as made
    // by no device; answers its id.
    int64_t addObject(const QString& login, int kind, const QMap<QString, QString>& fields);
    // The account's token; null for an unknown login.
    QString tokenOf(const QString& login) const;
    // Adds a device to the user's account as if it had synced at `lastSync` (invalid: never);
    // answers its id, 0 for an unknown user.
    int64_t addDevice(const QString& login, const QString& name, int64_t type, bool primary,
                      const QDateTime& lastSync = QDateTime());
    // Called with each call's method before the call is answered, outside the service's lock: a
    // test may wait there to hold a reply back. Null for none.
    void setReplyGate(std::function<void(const QString& method)> gate);
    // Stays until it is switched off; an empty method name applies to every method.
    void setFault(const QString& method, Fault fault);
    std::vector<Request> requests() const;
    void setHugeReplySize(qsizetype bytes);
    // The ids of the user's objects of a kind in the service's order (tasks: of the project).
    std::vector<int64_t> orderedIds(const QString& login, int kind, int64_t projectId = 0) const;
    // The field's text of one object; null when either is missing.
    QString field(const QString& login, int kind, int64_t id, const QString& name) const;
    // Whether the user has a synchronisation open.
    bool hasOpenSynchronization(const QString& login) const;

private:
    struct Field {
        QString name;
        QMap<QString, QString> attributes;
        QString text; // null: the element had none
    };
    struct Record {
        std::vector<Field> fields;
        int64_t sequence = 0;
    };
    struct Device {
        int64_t id = 0;
        QString name;
        int64_t type = 0;
        QDateTime lastSync;
        bool primary = false;
        int64_t seenSerial = 0; // changes up to here are known to the device
    };
    enum class Op { Insert, Update, Delete };
    struct Change {
        int kind;
        Op op;
        int64_t id;
        QString device; // empty: no synchronisation was open
        int64_t serial;
    };
    struct User {
        QString login;
        QString password;
        QString email;
        QString token;
        std::array<std::map<int64_t, Record>, 3> objects;
        std::vector<Device> devices;
        std::vector<Change> changes;
        std::optional<QString> syncingDevice; // the device whose synchronisation is open
    };
    struct Call;

    QByteArray dispatch(Call& call);
    QByteArray userCall(Call& call, User& user);
    QByteArray entityCall(Call& call, User& user, int kind, const QString& verb);
    User* userForToken(const QString& token);
    User* userForLogin(const QString& login);
    const User* userForLogin(const QString& login) const;
    void recordChange(User& user, int kind, Op op, int64_t id);
    std::vector<int64_t>
    changedIds(const User& user, int kind, Op op, const QString& device, int64_t projectId) const;
    std::vector<int64_t> scopeOrder(const User& user, int kind, int64_t projectId) const;
    static int64_t projectOf(const Record& record);
    static QString fieldText(const Record& record, const QString& name);
    static void setField(Record& record, const QString& name, const QString& text);
    void renumber(User& user, int kind, const std::vector<int64_t>& order);
    static QByteArray writeRecord(const QString& element, int64_t id, const Record& record);
    static QByteArray writeDevice(const Device& device);

    mutable std::mutex mutex_;
    std::deque<User> users_; // a deque, so that users stay where they are
    std::vector<Request> requests_;
    QMap<QString, Fault> faults_;
    std::function<void(const QString&)> replyGate_;
    qsizetype hugeReplySize_ = 64 * 1024 * 1024;
    int64_t nextId_ = 1001;
    int64_t serial_ = 0;
};
