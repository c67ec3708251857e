// BVBrivantaClient: the sync client of another desktop serving the Wi-Fi sync protocol: each
// operation is one blocking REST exchange over the client's connection (the server's new tasks
// may be asked for ahead of their call, one request at a time).
#pragma once

#include "syncclient/BVClient.h"
#include "syncclient/EXRESTConnection.h"

#include <QByteArray>
#include <QString>

#include <functional>

class EXRESTAdaptor;
class EXRESTBody;
class EXRESTRequest;
class EXRESTResponse;
class NXHTTPRequest;

// Every operation answers its failure value (0, null, nullopt or false) for a failed exchange or
// a reply that is not "<method>Response" with the expected elements. One thread at a time.
class BVBrivantaClient : public BVClient {
public:
    // The protocol version this client speaks.
    static constexpr int64_t kProtocolVersion = 3;

    explicit BVBrivantaClient(std::shared_ptr<EXRESTConnection> connection);
    ~BVBrivantaClient() override;

    // The server version of the last negotiation; 0 before one or when it failed.
    int64_t protocolVersion() const { return protocolVersion_; }

    // Pairing: the new client id (0 on failure); a device type of -1 lets the server take 1.
    int64_t
    beginBindingForClientNamed(const QString& clientName, int64_t deviceType, bool reconnect);
    void cancelBinding();
    // The trusted token for the code the server shows; null when refused.
    QString commitBindingForClient(int64_t clientId, int64_t authorizationCode);
    // The device's id on the server; 0 when refused.
    int64_t signOnTrustedClientNamed(const QString& clientName, int64_t authorizationCode,
                                     const QString& trustedToken);
    // The server's version, kept as protocolVersion(); 0 on failure.
    int64_t negotiateProtocolVersion(int64_t clientVersion);

    // A peer has no primary device: *primaryDevice becomes false.
    bool beginSyncingIsPrimaryDevice(bool* primaryDevice) override;
    void cancelSyncing() override;
    bool commitSyncing() override;
    bool clearRepository() override;

    std::optional<IdList> syncClientInsertedCategories(const Categories& categories) override;
    bool syncClientSequenceForCategoryIds(const EXResultSet& rows) override;
    std::optional<IdList> listServerInsertedCategoryIds() override;
    std::optional<Categories>
    syncServerInsertedCategoriesWithIds(const IdList& ids, IdList& previousIds) override;
    bool syncClientDeletedCategoriesWithIds(const IdList& ids) override;
    std::optional<IdList> listServerDeletedCategoryIds() override;
    std::optional<IdList> listServerUpdatedCategoryIds() override;
    bool syncClientUpdatedCategories(const Categories& categories) override;
    std::optional<Categories> syncServerUpdatedCategoriesWithIds(const IdList& ids) override;
    std::optional<EXResultSet> syncNormalizedServerCategorySequence() override;

    std::optional<IdList> syncClientInsertedProjects(const Projects& projects) override;
    bool syncClientSequenceForProjectIds(const EXResultSet& rows) override;
    std::optional<IdList> listServerInsertedProjectIds() override;
    std::optional<Projects>
    syncServerInsertedProjectsWithIds(const IdList& ids, IdList& previousIds) override;
    bool syncClientDeletedProjectsWithIds(const IdList& ids) override;
    std::optional<IdList> listServerDeletedProjectIds() override;
    std::optional<IdList> listServerUpdatedProjectIds() override;
    bool syncClientUpdatedProjects(const Projects& projects) override;
    std::optional<Projects> syncServerUpdatedProjectsWithIds(const IdList& ids) override;
    std::optional<EXResultSet> syncNormalizedServerProjectSequence() override;

    std::optional<IdList> syncClientInsertedTasks(const Tasks& tasks) override;
    void sendClientInsertedTasksAhead(const Tasks& tasks) override;
    void prepareClientInsertedTasks(const Tasks& tasks) override;
    bool syncClientSequenceForTaskIds(const EXResultSet& rows) override;
    void sendClientSequenceForTaskIdsAhead(const EXResultSet& rows) override;
    void sendClientSequenceForTaskIdsAhead(const EXResultSet& rows, const Tasks& next) override;
    bool sendClientSequenceForTaskIdsOnReply(const Tasks& inserted, const BVNewTaskOrder& order,
                                             const Tasks* next) override;
    bool stopSendingOnReply() override;
    std::optional<IdList> listServerInsertedTaskIds() override;
    std::optional<Tasks>
    syncServerInsertedTasksWithIds(const IdList& ids, IdList& previousIds) override;
    void sendServerInsertedTasksWithIdsAhead(const IdList& ids) override;
    bool waitForReplyAhead(std::chrono::milliseconds limit) override;
    bool syncClientDeletedTasksWithIds(const IdList& ids) override;
    std::optional<IdList> listServerDeletedTaskIds() override;
    std::optional<IdList> listServerUpdatedTaskIds() override;
    bool syncClientUpdatedTasks(const Tasks& tasks) override;
    std::optional<Tasks> syncServerUpdatedTasksWithIds(const IdList& ids) override;
    std::optional<EXResultSet>
    syncNormalizedServerTaskSequenceForProjectWithId(int64_t projectId) override;
    void sendNormalizedServerTaskSequenceForProjectWithIdAhead(int64_t projectId) override;

private:
    template<typename Entity>
    friend struct BVBrivantaClientCalls;

    // Sends "sync.<method>" with what `request` holds; the reply's root when it is
    // "<method>Response" with at least one element (any "<method>Response" when `mayBeEmpty`),
    // else an empty body. `operation` names the call in the log.
    EXRESTBody exchange(const QString& method, EXRESTRequest& request, const char* operation,
                        bool mayBeEmpty = false);
    // The same for a call that may have been sent ahead, known by `key`: the call's arguments
    // in a form that decides its request (see keyOf). `fill` writes the request only when it was
    // not sent ahead: the reply sent ahead is taken without writing the request again.
    using Fill = std::function<void(EXRESTRequest&)>;
    EXRESTBody exchange(const QString& method, const QByteArray& key, const Fill& fill,
                        const char* operation);
    // Sends "sync.<method>" now for a later exchange() of the same call (method and key), which
    // then takes its reply instead of sending it again.
    void sendAhead(const QString& method, const QByteArray& key, const Fill& fill);
    // sendAhead(), and the call of `nextMethod` and `nextKey` sent by itself right as that
    // reply is in, when it is "<method>Response" answering "result" true; an exchange() or
    // sendAhead() of that next call then takes it as sent ahead. Any other call drops it.
    void sendAheadThen(const QString& method, const QByteArray& key, const Fill& fill,
                       const QString& nextMethod, const QByteArray& nextKey,
                       const Fill& nextFill);
    static void fillNormalizedTaskSequenceRequest(EXRESTRequest& request, int64_t projectId);
    // Writes the request of "sync.<method>" for `key` now, for the next exchange() or
    // sendAhead() of that call; `keep` holds what `key` names alive until then.
    void prepare(const QString& method, const QByteArray& key, const Fill& fill,
                 std::shared_ptr<const void> keep);
    // The request of the call of `methodPath` and `key`: the prepared one when it is that call's
    // (then used up unless `take` is false), else written now by `fill` (a prepared request of
    // another call stays).
    EXRESTRequest requestFor(const QString& methodPath, const QByteArray& key, const Fill& fill,
                             bool take = true);
    // Forgets the prepared request when it is that call's.
    void dropPrepared(const QString& methodPath, const QByteArray& key);
    // The reply to the call of `methodPath` and `key` when it was sent ahead (null when that
    // exchange failed); null (after waiting for and dropping any other request sent ahead) when
    // it was not, or when `key` is null. `sent` (optional) tells which: true when the call was
    // the one sent ahead.
    std::unique_ptr<EXRESTResponse> takeAhead(const QString& methodPath, const QByteArray* key,
                                              bool* sent = nullptr);
    // The parsed reply of `method` (see exchange) and the log line closing `name`.
    EXRESTBody finish(std::unique_ptr<EXRESTResponse> response, const QString& method,
                      const QString& name, bool mayBeEmpty);

    // A request sent ahead and the exchange it went out in.
    struct Ahead {
        Ahead(std::shared_ptr<EXRESTConnection> on, QString path, QByteArray callKey = {})
            : connection(std::move(on))
            , methodPath(std::move(path))
            , key(std::move(callKey))
        {
        }
        // The call the reply before it sends by itself, through `sender`.
        static std::unique_ptr<Ahead> sentBy(const EXRESTConnection::Following& sender,
                                             std::shared_ptr<EXRESTConnection> on, QString path,
                                             QByteArray callKey)
        {
            auto ahead = std::make_unique<Ahead>(std::move(on), std::move(path),
                                                 std::move(callKey));
            ahead->exchange = sender.exchange;
            ahead->relay = sender.relay;
            return ahead;
        }
        // Whether it is the call of `path` and `callKey` on `on`.
        bool is(const std::shared_ptr<EXRESTConnection>& on, const QString& path,
                const QByteArray& callKey) const
        {
            return connection == on && methodPath == path && key == callKey;
        }

        std::shared_ptr<EXRESTConnection> connection;
        QString methodPath;
        QByteArray key;
        std::shared_ptr<NXHTTPRequest> exchange;
        // The call its reply may send by itself (sendAheadThen): once this reply is taken, the
        // request sent ahead when it went out.
        std::unique_ptr<Ahead> next;
        std::shared_ptr<EXRESTConnection::Following> following;
        // Work for the thread that reads this reply (set for requests sent ahead by themselves
        // or by the reply before them).
        std::shared_ptr<EXRESTConnection::Relay> relay;
        // The call that work may send (clientSequenceOnReply), what tells whether it went out,
        // and its key, known once it did.
        std::unique_ptr<Ahead> relayed;
        std::shared_ptr<EXRESTConnection::Following> relayedSent;
        std::shared_ptr<QByteArray> relayedKey;
    };
    std::unique_ptr<Ahead> ahead_;
    // A request written before its call.
    struct Prepared;
    std::unique_ptr<Prepared> prepared_;

    std::unique_ptr<EXRESTAdaptor> adaptor_;
    int64_t protocolVersion_ = 0;
};
