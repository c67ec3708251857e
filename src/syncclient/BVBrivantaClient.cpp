// BVBrivantaClient: the client side of the Wi-Fi sync protocol's methods.
#include "syncclient/BVBrivantaClient.h"

#include "core/Log.h"
#include "httpclient/NXHTTPRequest.h"
#include "model/BVCategory.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "rest/EXRESTAdaptor.h"
#include "rest/EXRESTBody.h"
#include "rest/EXRESTRequest.h"
#include "rest/EXRESTResponse.h"
#include "rest/EXRESTTable.h"
#include "syncclient/BVNewTaskOrder.h"
#include "syncclient/EXRESTConnection.h"
#include "values/EXCalendar.h"

#include <QDateTime>

namespace {

using Node = EXRESTBody;

// The integer of the reply's first element when it is named `element`.
std::optional<int64_t> integerAt(const Node& root, const char* element)
{
    // nullopt keeps a missing element apart from a 0 that was sent; callers that end in
    // value_or(0) give that difference up.
    const EXRESTElement node = root.root().subNodeAt(0, QLatin1String(element));
    return node.isNull() ? std::nullopt : std::optional<int64_t>(node.integerValueFromContent());
}

// Has no missing case, unlike integerAt: callers get a plain bool even from the empty body finish
// returns for a failed call.
bool booleanAt(const Node& root, const char* element)
{
    return root.root().subNodeAt(0, QLatin1String(element)).booleanValueFromContent();
}

// The index serves replies of several parts: serverInserted reads its objects at 0 and a list of
// ids at 1.
std::optional<BVClient::IdList> idsAt(const Node& root, qsizetype index, const QString& element)
{
    const EXRESTElement node = root.root().subNodeAt(index, element);
    return node.isNull() ? std::nullopt
                         : std::optional<BVClient::IdList>(node.integerArrayFromSubNodes());
}

// A reply of `method` read as the call reads it, but only in the plain form every reply of this
// protocol takes, so that nothing is logged: any other reply reads as none here and is left to
// the call itself.
std::optional<Node> readQuietly(const QByteArray& data, const QString& method)
{
    auto table = std::make_unique<EXRESTTable>();
    // The size is tested before anything is parsed; depth and node count can only be checked while
    // reading, so those limits go to the table.
    if (data.isEmpty() || data.size() > EXRESTResponse::kMaximumDataSize
        || !table->read(data, EXRESTResponse::kMaximumDepth, EXRESTResponse::kMaximumNodes))
        return std::nullopt;
    Node root(std::move(table));
    if (!root.root().isResponseAndNotEmpty(method))
        return std::nullopt;
    return root;
}

// Whether a reply of `method` answers "result" true (read quietly).
bool answersTrueQuietly(const QByteArray& data, const QString& method)
{
    const auto root = readQuietly(data, method);
    return root && booleanAt(*root, "result");
}

// The key of a call sent ahead: the integers its request is written from, in order.
void appendKey(QByteArray& key, int64_t value)
{
    // The bytes are in the machine's own order, which is enough because keys are compared within
    // this process and are not part of the request.
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

QByteArray keyOf(const BVClient::IdList& ids)
{
    QByteArray key;
    key.reserve(qsizetype((ids.size() + 1) * sizeof(int64_t)));
    // The count comes first, so an empty list still gives a key of eight zero bytes. Ids 7 and 9
    // give 24 bytes holding 2, 7, 9.
    appendKey(key, int64_t(ids.size()));
    for (const int64_t id : ids)
        appendKey(key, id);
    return key;
}

// Each row as its number of columns, then each column as the integer written for it.
QByteArray keyOf(const EXResultSet& rows)
{
    QByteArray key;
    for (const EXResultRow& row : rows.rows()) {
        // Keeps the row borders in the key: rows (1, 2) and (3) give 2, 1, 2, 1, 3, while rows (1)
        // and (2, 3) give 1, 1, 2, 2, 3.
        appendKey(key, row.columns());
        for (int c = 0; c < row.columns(); ++c)
            appendKey(key, row.objectForColumn(c).toLongLong());
    }
    return key;
}

// Objects by identity: a call sent ahead with them is taken by the call for the same objects,
// which are not changed in between.
template<typename Entity>
QByteArray keyOf(const std::vector<std::shared_ptr<Entity>>& objects)
{
    QByteArray key;
    key.reserve(qsizetype((objects.size() + 1) * sizeof(int64_t)));
    appendKey(key, int64_t(objects.size()));
    // The address stands for the object, so the object has to stay alive while the key is in use;
    // otherwise a new object at the same address would match. prepareClientInserted holds
    // references for this, while the callers of the sending variants have to hold the objects
    // themselves.
    for (const auto& object : objects)
        appendKey(key, int64_t(reinterpret_cast<intptr_t>(object.get())));
    return key;
}

} // namespace

// The ten entity methods of one kind, written once.
template<typename Entity>
struct BVBrivantaClientCalls {
    using Objects = std::vector<std::shared_ptr<Entity>>;
    using IdList = BVClient::IdList;

    // A plain reference: categories(), projects() and tasks() make such a value for one call, and
    // it must not outlive the client.
    BVBrivantaClient& client;
    QString one; // "Category"
    QString many; // "Categories"
    QString element; // "categories"

    // Lowers the first letter only: "Category" gives "categoryIds".
    QString idsElement() const { return one.at(0).toLower() + one.mid(1) + QStringLiteral("Ids"); }

    // A missing element gives nullopt, which serverInserted and serverUpdated pass on to their
    // callers as no answer.
    std::optional<Objects> objectsAt(const Node& root, qsizetype index) const
    {
        const EXRESTElement node = root.root().subNodeAt(index, element);
        if (node.isNull())
            return std::nullopt;
        return node.template objectArrayOfClass<Entity>(*client.adaptor_);
    }

    // The returned writer refers to `objects` and to this short-lived struct, so it may run only
    // while the call that made it is still going. prepare and requestFor keep to this: they run it
    // at once or not at all, and store the finished request, not the writer.
    BVBrivantaClient::Fill clientInsertedRequest(const Objects& objects) const
    {
        return [this, &objects](EXRESTRequest& request) {
            request.appendArrayElementObjectValues(element, objects, *client.adaptor_);
        };
    }
    // Writes the request early without sending it. The copied vector shares ownership of the
    // objects, so the addresses in the key cannot be reused by others while the request waits.
    void prepareClientInserted(const Objects& objects)
    {
        client.prepare("syncClientInserted" + many, keyOf(objects), clientInsertedRequest(objects),
                       std::make_shared<const Objects>(objects));
    }
    void clientInsertedAhead(const Objects& objects)
    {
        client.sendAhead("syncClientInserted" + many, keyOf(objects),
                         clientInsertedRequest(objects));
    }
    // Method and key are built just as in clientInsertedAhead and prepareClientInserted. That
    // match lets exchange take a reply already under way or a request already written, so the
    // three have to be changed together.
    std::optional<IdList> clientInserted(const Objects& objects, const char* operation)
    {
        return idsAt(client.exchange("syncClientInserted" + many, keyOf(objects),
                                     clientInsertedRequest(objects), operation),
                     0, QStringLiteral("masterIds"));
    }
    BVBrivantaClient::Fill clientSequenceRequest(const EXResultSet& rows) const
    {
        return [this, &rows](EXRESTRequest& request) {
            request.appendResultSetElement(sequenceElement(), rows);
        };
    }
    // "Task" gives "taskAndPreviousIds".
    QString sequenceElement() const { return one.at(0).toLower() + one.mid(1) + "AndPreviousIds"; }
    void clientSequenceAhead(const EXResultSet& rows)
    {
        client.sendAhead("syncClientSequenceFor" + one + "Ids", keyOf(rows),
                         clientSequenceRequest(rows));
    }
    // Gives the connection two requests at once: the order call for `rows` and the insert of the
    // next batch. sendAheadThen adds a test of whether the order call was answered with true, and
    // the insert gets its own record, so that clientInserted can collect it later.
    void clientSequenceAheadThenInserted(const EXResultSet& rows, const Objects& next)
    {
        client.sendAheadThen("syncClientSequenceFor" + one + "Ids", keyOf(rows),
                             clientSequenceRequest(rows), "syncClientInserted" + many,
                             keyOf(next), clientInsertedRequest(next));
    }
    // The order call of a batch of new objects, sent by itself from the thread that reads the
    // reply to their insert call sent ahead, when that reply gives each object an id: the rows
    // are `order`'s with those ids. The next batch's insert follows it as in
    // clientSequenceAheadThenInserted.
    bool clientSequenceOnReply(const Objects& inserted, const BVNewTaskOrder& order,
                               const Objects* next)
    {
        const QString insertPath = QStringLiteral("sync.syncClientInserted") + many;
        // A reference to the client's own pointer, so the pending record is extended in place
        // further down.
        const auto& ahead = client.ahead_;
        // Goes on only if the pending call is the insert of exactly these objects on the current
        // connection, has a relay, and has no order call attached yet. A false from here leaves
        // the client as it was.
        if (!ahead || !ahead->relay || ahead->relayed
            || !ahead->is(client.connection(), insertPath, keyOf(inserted)))
            return false;
        const QString method = "syncClientSequenceFor" + one + "Ids";
        const EXRESTRequest request(QStringLiteral("sync.") + method);
        // The ids, and with them the key, are unknown until the reply arrives. The writer fills
        // this in on the reading thread, and takeAhead reads it after finishExchange has returned,
        // so the two share it by pointer.
        auto key = std::make_shared<QByteArray>();
        // The writer runs after this method has returned, on another thread, so it captures copies
        // and neither `this` nor a reference. mid(5) cuts off "sync.", because replies are checked
        // against the bare method name: "sync.syncClientInsertedTasks" becomes
        // "syncClientInsertedTasks".
        EXRESTConnection::Write write = [order, key, insertMethod = insertPath.mid(5),
                                         element = sequenceElement()](const QByteArray& reply)
            -> std::optional<QByteArray> {
            // Read quietly because the same reply is read again, with logging, when clientInserted
            // collects it.
            const auto root = readQuietly(reply, insertMethod);
            const auto ids = root ? idsAt(*root, 0, QStringLiteral("masterIds")) : std::nullopt;
            if (!ids || !BVNewTaskOrder::answersEach(*ids, order.size()))
                return std::nullopt;
            const EXResultSet rows = order.rows(*ids);
            EXRESTRequest body;
            body.appendResultSetElement(element, rows);
            *key = keyOf(rows);
            // Only the body's bytes are returned; the method path is that of `request`, made
            // before the reply was known.
            return body.data();
        };
        std::optional<EXRESTRequest> nextRequest;
        QByteArray nextKey;
        // For the last batch there is no next one: the optional stays empty and sendOnReply gets a
        // null second request.
        if (next) {
            nextKey = keyOf(*next);
            // A request written early stays until this one is sure to go out.
            nextRequest = client.requestFor(insertPath, nextKey, clientInsertedRequest(*next),
                                            false);
        }
        // Both are filled in by sendOnReply. Their `begun` flags, read in takeAhead, tell later
        // whether each call really went out.
        std::shared_ptr<EXRESTConnection::Following> sent, following;
        if (!client.connection()->sendOnReply(
                *ahead->relay, request, std::move(write), sent,
                nextRequest ? &*nextRequest : nullptr,
                [method](const QByteArray& body) { return answersTrueQuietly(body, method); },
                &following))
            return false;
        // This record starts without the key of its rows; takeAhead copies it from relayedKey once
        // the call has begun, and only then can clientSequence match it.
        auto relayed = std::make_unique<BVBrivantaClient::Ahead>(client.connection(),
                                                                  request.methodPath());
        relayed->exchange = sent->exchange;
        if (following) {
            // The chain now has three calls: the pending insert, the order call its reply sends,
            // and the next batch's insert, which hangs on the order call as `next`.
            relayed->next = BVBrivantaClient::Ahead::sentBy(*following, client.connection(),
                                                            insertPath, nextKey);
            relayed->following = following;
            client.dropPrepared(insertPath, nextKey);
        }
        ahead->relayed = std::move(relayed);
        ahead->relayedSent = std::move(sent);
        ahead->relayedKey = std::move(key);
        return true;
    }
    // Collects an order call sent ahead in any of the three ways above, provided `rows` has the
    // same content in the same order. The call sent on a reply matches too, since its writer made
    // the key with the same keyOf.
    bool clientSequence(const EXResultSet& rows, const char* operation)
    {
        return booleanAt(client.exchange("syncClientSequenceFor" + one + "Ids", keyOf(rows),
                                         clientSequenceRequest(rows), operation),
                         "result");
    }
    // `kind` is "Inserted", "Deleted" or "Updated": "Deleted" for tasks calls
    // listServerDeletedTaskIds and reads the element taskIds.
    std::optional<IdList> list(const QString& kind, const char* operation)
    {
        EXRESTRequest request;
        return idsAt(client.exchange("listServer" + kind + one + "Ids", request, operation), 0,
                     idsElement());
    }
    BVBrivantaClient::Fill serverInsertedRequest(const IdList& ids) const
    {
        return [this, &ids](EXRESTRequest& request) {
            request.appendArrayElementIntegerValues(idsElement(), ids);
        };
    }
    // These ids are keyed by value, so serverInserted may be given another list object as long as
    // it holds the same ids in the same order.
    void serverInsertedAhead(const IdList& ids)
    {
        client.sendAhead("syncServerInserted" + many, keyOf(ids), serverInsertedRequest(ids));
    }
    // Reads two parts of one reply: the objects at index 0 and, for tasks, previousTaskIds at
    // index 1. If either is missing the whole call counts as unanswered.
    std::optional<Objects>
    serverInserted(const IdList& ids, IdList& previousIds, const char* operation)
    {
        const Node root = client.exchange("syncServerInserted" + many, keyOf(ids),
                                          serverInsertedRequest(ids), operation);
        auto objects = objectsAt(root, 0);
        const auto previous = idsAt(root, 1, "previous" + one + "Ids");
        if (!objects || !previous)
            return std::nullopt;
        // Appended, not assigned, so a caller can gather the ids of several batches in one list.
        // Both parts were checked before, so a failed call leaves the list as it was.
        previousIds.insert(previousIds.end(), previous->begin(), previous->end());
        return objects;
    }
    // Uses the exchange without a key, as do the lists and the updates: these calls have no
    // variant that is sent ahead.
    bool clientDeleted(const IdList& ids, const char* operation)
    {
        EXRESTRequest request;
        request.appendArrayElementIntegerValues(idsElement(), ids);
        return booleanAt(client.exchange("syncClientDeleted" + many, request, operation), "result");
    }
    bool clientUpdated(const Objects& objects, const char* operation)
    {
        EXRESTRequest request;
        request.appendArrayElementObjectValues(element, objects, *client.adaptor_);
        return booleanAt(client.exchange("syncClientUpdated" + many, request, operation), "result");
    }
    std::optional<Objects> serverUpdated(const IdList& ids, const char* operation)
    {
        EXRESTRequest request;
        request.appendArrayElementIntegerValues(idsElement(), ids);
        return objectsAt(client.exchange("syncServerUpdated" + many, request, operation), 0);
    }
    // Serves categories and projects. The task sequence is asked for per project through the
    // exchange with a key, and shares just the reading of the reply below.
    std::optional<EXResultSet> normalized(EXRESTRequest& request, const char* operation)
    {
        return normalizedSequenceAt(
            client.exchange("syncNormalizedServer" + one + "Sequence", request, operation));
    }
    // The element's name does not depend on the kind, and nothing of the client is needed, so this
    // can be static.
    static std::optional<EXResultSet> normalizedSequenceAt(const Node& root)
    {
        const EXRESTElement node = root.root().subNodeAt(0, QStringLiteral("serverSequenceSet"));
        return node.isNull() ? std::nullopt
                             : std::optional<EXResultSet>(node.integerResultSetFromSubNodes());
    }
};

namespace {

// Singular and plural are both spelled out because both occur in method names:
// listServerInsertedCategoryIds, but syncServerInsertedCategories. The third name is the element
// that holds the objects.
BVBrivantaClientCalls<BVCategory> categories(BVBrivantaClient& client)
{
    return {client, QStringLiteral("Category"), QStringLiteral("Categories"),
            QStringLiteral("categories")};
}

BVBrivantaClientCalls<BVProject> projects(BVBrivantaClient& client)
{
    return {client, QStringLiteral("Project"), QStringLiteral("Projects"),
            QStringLiteral("projects")};
}

BVBrivantaClientCalls<BVTask> tasks(BVBrivantaClient& client)
{
    return {client, QStringLiteral("Task"), QStringLiteral("Tasks"), QStringLiteral("tasks")};
}

} // namespace

BVBrivantaClient::BVBrivantaClient(std::shared_ptr<EXRESTConnection> connection)
    : BVClient(std::move(connection)), adaptor_(std::make_unique<EXRESTAdaptor>())
{
}

BVBrivantaClient::~BVBrivantaClient()
{
    // A request sent ahead and never asked for: its reply is waited for, then dropped.
    takeAhead(QString(), nullptr);
}

// A request that has been written but not sent. The client keeps one at most.
struct BVBrivantaClient::Prepared {
    QString methodPath;
    QByteArray key;
    EXRESTRequest request;
    std::shared_ptr<const void> keep; // what the key names, alive until the call
};

// Runs the writer at once and stores its result, replacing a request prepared before. The path is
// kept beside the request and put on it by requestFor. A pending call is not touched.
void BVBrivantaClient::prepare(const QString& method, const QByteArray& key, const Fill& fill,
                               std::shared_ptr<const void> keep)
{
    auto prepared = std::make_unique<Prepared>();
    prepared->methodPath = QStringLiteral("sync.") + method;
    prepared->key = key;
    fill(prepared->request);
    prepared->keep = std::move(keep);
    prepared_ = std::move(prepared);
}

// Gives the request prepared for this path and key, or writes a new one. With `take` it is moved
// out and forgotten; without, it is copied and stays for a later call. A prepared request that
// does not match is left alone.
EXRESTRequest BVBrivantaClient::requestFor(const QString& methodPath, const QByteArray& key,
                                           const Fill& fill, bool take)
{
    EXRESTRequest request;
    if (prepared_ && prepared_->methodPath == methodPath && prepared_->key == key) {
        if (!take) {
            request = prepared_->request;
        } else {
            request = std::move(prepared_->request);
            prepared_.reset();
        }
    } else {
        fill(request);
    }
    // Needed in both cases, since neither prepare nor a writer sets the path.
    request.setMethodPath(methodPath);
    return request;
}

void BVBrivantaClient::dropPrepared(const QString& methodPath, const QByteArray& key)
{
    if (prepared_ && prepared_->methodPath == methodPath && prepared_->key == key)
        prepared_.reset();
}

// Just one call can be the pending one. If another is pending, its reply is waited for and lost,
// so collect it first; asking twice for the same call sends it once.
void BVBrivantaClient::sendAhead(const QString& method, const QByteArray& key, const Fill& fill)
{
    const QString methodPath = QStringLiteral("sync.") + method;
    // Sent already, by the reply before it.
    if (ahead_ && ahead_->is(connection(), methodPath, key))
        return;
    takeAhead(QString(), nullptr);
    if (!connection())
        return;
    EXRESTRequest request = requestFor(methodPath, key, fill);
    auto ahead = std::make_unique<Ahead>(connection(), methodPath, key);
    // Also fills in the relay, through which clientSequenceOnReply can attach an order call while
    // this one is under way.
    ahead->exchange = connection()->beginExchange(request, ahead->relay);
    ahead_ = std::move(ahead);
}

void BVBrivantaClient::sendAheadThen(const QString& method, const QByteArray& key,
                                     const Fill& fill, const QString& nextMethod,
                                     const QByteArray& nextKey, const Fill& nextFill)
{
    const QString methodPath = QStringLiteral("sync.") + method;
    // Sent already, by the reply before it.
    if (ahead_ && ahead_->is(connection(), methodPath, key))
        return;
    takeAhead(QString(), nullptr);
    if (!connection())
        return;
    auto ahead = std::make_unique<Ahead>(connection(), methodPath, key);
    const QString nextMethodPath = QStringLiteral("sync.") + nextMethod;
    const EXRESTRequest request = requestFor(methodPath, key, fill);
    // Either request may be the one written early. As only one is kept, at least one of the two is
    // written here.
    const EXRESTRequest nextRequest = requestFor(nextMethodPath, nextKey, nextFill);
    ahead->exchange = connection()->beginExchange(
        request, nextRequest,
        [method](const QByteArray& body) { return answersTrueQuietly(body, method); },
        ahead->following);
    // The record for the second request is made now, whether or not that request will go out;
    // takeAhead uses it only if `following` has begun.
    ahead->next = Ahead::sentBy(*ahead->following, connection(), nextMethodPath, nextKey);
    ahead_ = std::move(ahead);
}

// Ends the pending call: waits for its reply and returns it if method, key and connection are
// those asked for, otherwise drops it. A null key matches nothing, which is how the other methods
// clear away whatever is pending.
std::unique_ptr<EXRESTResponse> BVBrivantaClient::takeAhead(const QString& methodPath,
                                                            const QByteArray* key, bool* sent)
{
    // Set first, so that the early return reports false. With a null result, `sent` tells a call
    // that went out and failed (true) from one that was not sent ahead (false).
    if (sent)
        *sent = false;
    if (!ahead_)
        return nullptr;
    // Moving the record out empties ahead_, so a successor can be put there while this record is
    // still being read.
    const std::unique_ptr<Ahead> ahead = std::move(ahead_);
    const bool same = key && ahead->is(connection(), methodPath, *key);
    // Dropped: nothing more goes out from its reply.
    if (!same && ahead->relay)
        ahead->relay->disarm();
    // Finished on the connection that started the exchange, which need not be the client's present
    // one.
    auto response = ahead->connection->finishExchange(*ahead->exchange);
    // The call its reply sent is now the one sent ahead.
    if (ahead->next && ahead->following->begun) {
        // The chain moves on one link at a time. Say insert 1 was pending with order call 1
        // attached and insert 2 behind that: collecting insert 1 makes order call 1 pending, and
        // collecting that makes insert 2 pending.
        ahead_ = std::move(ahead->next);
    } else if (ahead->relayed && ahead->relayedSent->begun) {
        // The writer made this key from the ids in the reply, so it can be read only now that the
        // reply is in and the call has begun.
        ahead->relayed->key = *ahead->relayedKey;
        ahead_ = std::move(ahead->relayed);
    }
    if (sent)
        *sent = same;
    // When dropping, the calls that this reply had already set off have to go too. Each round
    // takes one link of the chain, until ahead_ stays empty.
    if (!same)
        takeAhead(QString(), nullptr);
    return same ? std::move(response) : nullptr;
}

// Sends a request and waits for its reply. mayBeEmpty is for calls whose reply need not hold
// anything, such as cancelBinding and cancelSyncing.
EXRESTBody BVBrivantaClient::exchange(const QString& method, EXRESTRequest& request,
                                      const char* operation, bool mayBeEmpty)
{
    const QString name = QStringLiteral("[BVBrivantaClient %1]").arg(QLatin1String(operation));
    platform::log(name);
    request.setMethodPath(QStringLiteral("sync.") + method);
    // There is no key to compare here, so a pending call is finished and its reply dropped before
    // this request goes out.
    takeAhead(QString(), nullptr);
    std::unique_ptr<EXRESTResponse> response;
    if (connection())
        response = connection()->waitForResponseToRequest(request);
    return finish(std::move(response), method, name, mayBeEmpty);
}

// The reply comes from a call sent ahead, or from a request sent now, which may have been written
// early. The log lines and the checks in finish are the same in each case, so callers see no
// difference.
EXRESTBody BVBrivantaClient::exchange(const QString& method, const QByteArray& key,
                                      const Fill& fill, const char* operation)
{
    const QString name = QStringLiteral("[BVBrivantaClient %1]").arg(QLatin1String(operation));
    platform::log(name);
    const QString methodPath = QStringLiteral("sync.") + method;
    // A request sent ahead that failed is not sent again: the peer just failed it, and a
    // second try would make the person wait out a second timeout before the run reports it.
    bool sentAhead = false;
    std::unique_ptr<EXRESTResponse> response = takeAhead(methodPath, &key, &sentAhead);
    if (!sentAhead && connection()) {
        const EXRESTRequest request = requestFor(methodPath, key, fill);
        response = connection()->waitForResponseToRequest(request);
    }
    return finish(std::move(response), method, name, false);
}

// Accepts a reply only if it answers `method` and, unless mayBeEmpty, holds something. A refused
// or missing reply becomes an empty body, so the readers need no error path of their own.
EXRESTBody BVBrivantaClient::finish(std::unique_ptr<EXRESTResponse> response,
                                    const QString& method, const QString& name, bool mayBeEmpty)
{
    EXRESTBody root;
    if (response)
        root = response->readBody();
    const bool valid = mayBeEmpty ? root.root().isResponse(method)
                                  : root.root().isResponseAndNotEmpty(method);
    // Closes the pair of log lines: "[BVBrivantaClient commitSyncing]" before the call and
    // "/[BVBrivantaClient commitSyncing]" after it, on failure as well.
    platform::log(QLatin1Char('/') + name);
    return valid ? std::move(root) : EXRESTBody();
}

// Returns the clientId from the reply, or 0 when no valid reply holds one, so 0 has to be treated
// as a failed binding.
int64_t BVBrivantaClient::beginBindingForClientNamed(const QString& clientName, int64_t deviceType,
                                                     bool reconnect)
{
    EXRESTRequest request;
    request.addArgumentStringValue(QStringLiteral("clientName"), clientName);
    request.addArgumentIntegerValue(QStringLiteral("deviceType"), deviceType);
    request.addArgumentBooleanValue(QStringLiteral("reconnect"), reconnect);
    return integerAt(exchange("beginBinding", request, "beginBindingForClientNamed:"), "clientId")
        .value_or(0);
}

// The body is ignored: an empty reply is fine here, and the caller is not told of a failure.
void BVBrivantaClient::cancelBinding()
{
    EXRESTRequest request;
    exchange("cancelBinding", request, "cancelBinding", true);
}

QString BVBrivantaClient::commitBindingForClient(int64_t clientId, int64_t authorizationCode)
{
    EXRESTRequest request;
    request.addArgumentIntegerValue(QStringLiteral("clientId"), clientId);
    request.addArgumentIntegerValue(QStringLiteral("authorizationCode"), authorizationCode);
    const Node root = exchange("commitBinding", request, "commitBindingForClient:");
    const QString token
        = root.root().subNodeAt(0, QStringLiteral("trustedToken")).stringValueFromContent();
    // Turns an empty token into a null string, so callers may test with isNull() or isEmpty().
    return token.isEmpty() ? QString() : token;
}

// Sends a trustedToken, the element commitBindingForClient reads from its reply. As with
// beginBindingForClientNamed, 0 means that no id came back.
int64_t BVBrivantaClient::signOnTrustedClientNamed(const QString& clientName,
                                                   int64_t authorizationCode,
                                                   const QString& trustedToken)
{
    EXRESTRequest request;
    request.addArgumentStringValue(QStringLiteral("clientName"), clientName);
    request.addArgumentIntegerValue(QStringLiteral("authorizationCode"), authorizationCode);
    request.addArgumentStringValue(QStringLiteral("trustedToken"), trustedToken);
    return integerAt(exchange("signOnTrusted", request, "signOnTrustedClientNamed:"), "clientId")
        .value_or(0);
}

int64_t BVBrivantaClient::negotiateProtocolVersion(int64_t clientVersion)
{
    EXRESTRequest request;
    request.addArgumentIntegerValue(QStringLiteral("clientVersion"), clientVersion);
    // The member is overwritten on failure too: a call without a valid reply sets it to 0, even if
    // a version had been agreed before.
    protocolVersion_
        = integerAt(exchange("negotiateProtocolVersion", request, "negotiateProtocolVersion:"),
                    "serverVersion")
              .value_or(0);
    return protocolVersion_;
}

// The out parameter is optional and is set before the exchange, so it holds false even when the
// call fails.
bool BVBrivantaClient::beginSyncingIsPrimaryDevice(bool* primaryDevice)
{
    // The run reads this; a desktop peer has no primary device.
    if (primaryDevice)
        *primaryDevice = false;
    EXRESTRequest request;
    request.addArgumentDateValue(QStringLiteral("clientTime"), EXCalendar::now());
    return booleanAt(exchange("beginSyncing", request, "beginSyncingIsPrimaryDevice:"), "result");
}

// Like cancelBinding, it accepts an empty reply and reports nothing back.
void BVBrivantaClient::cancelSyncing()
{
    EXRESTRequest request;
    exchange("cancelSyncing", request, "cancelSyncing", true);
}

// Unlike cancelSyncing, this refuses an empty reply: only a filled one that answers this method
// has its "result" read.
bool BVBrivantaClient::commitSyncing()
{
    EXRESTRequest request;
    return booleanAt(exchange("commitSyncing", request, "commitSyncing"), "result");
}

bool BVBrivantaClient::clearRepository()
{
    EXRESTRequest request;
    return booleanAt(exchange("clearRepository", request, "clearRepository"), "result");
}

// ---- Categories ----

std::optional<BVClient::IdList>
BVBrivantaClient::syncClientInsertedCategories(const Categories& objects)
{
    // The last argument only labels the log lines. The method sent is put together from the kind's
    // names, here "sync.syncClientInsertedCategories".
    return categories(*this).clientInserted(objects, "syncClientInsertedCategories:");
}

bool BVBrivantaClient::syncClientSequenceForCategoryIds(const EXResultSet& rows)
{
    return categories(*this).clientSequence(rows, "syncClientSequenceForCategoryIds:");
}

std::optional<BVClient::IdList> BVBrivantaClient::listServerInsertedCategoryIds()
{
    return categories(*this).list("Inserted", "listServerInsertedCategoryIds");
}

std::optional<BVClient::Categories>
BVBrivantaClient::syncServerInsertedCategoriesWithIds(const IdList& ids, IdList& previousIds)
{
    return categories(*this).serverInserted(ids, previousIds,
                                            "syncServerInsertedCategoriesWithIds:");
}

bool BVBrivantaClient::syncClientDeletedCategoriesWithIds(const IdList& ids)
{
    return categories(*this).clientDeleted(ids, "syncClientDeletedCategoriesWithIds:");
}

std::optional<BVClient::IdList> BVBrivantaClient::listServerDeletedCategoryIds()
{
    return categories(*this).list("Deleted", "listServerDeletedCategoryIds");
}

std::optional<BVClient::IdList> BVBrivantaClient::listServerUpdatedCategoryIds()
{
    return categories(*this).list("Updated", "listServerUpdatedCategoryIds");
}

bool BVBrivantaClient::syncClientUpdatedCategories(const Categories& objects)
{
    return categories(*this).clientUpdated(objects, "syncClientUpdatedCategories:");
}

std::optional<BVClient::Categories>
BVBrivantaClient::syncServerUpdatedCategoriesWithIds(const IdList& ids)
{
    return categories(*this).serverUpdated(ids, "syncServerUpdatedCategoriesWithIds:");
}

std::optional<EXResultSet> BVBrivantaClient::syncNormalizedServerCategorySequence()
{
    // Stays without arguments: categories are asked for as one sequence, tasks as one per project.
    EXRESTRequest request;
    return categories(*this).normalized(request, "syncNormalizedServerCategorySequence");
}

// ---- Projects ----

std::optional<BVClient::IdList>
BVBrivantaClient::syncClientInsertedProjects(const Projects& objects)
{
    // Projects take the plain way, like categories; the variants that prepare, send ahead or send
    // on a reply are offered for tasks alone.
    return projects(*this).clientInserted(objects, "syncClientInsertedProjects:");
}

bool BVBrivantaClient::syncClientSequenceForProjectIds(const EXResultSet& rows)
{
    return projects(*this).clientSequence(rows, "syncClientSequenceForProjectIds:");
}

std::optional<BVClient::IdList> BVBrivantaClient::listServerInsertedProjectIds()
{
    return projects(*this).list("Inserted", "listServerInsertedProjectIds");
}

std::optional<BVClient::Projects>
BVBrivantaClient::syncServerInsertedProjectsWithIds(const IdList& ids, IdList& previousIds)
{
    return projects(*this).serverInserted(ids, previousIds, "syncServerInsertedProjectsWithIds:");
}

bool BVBrivantaClient::syncClientDeletedProjectsWithIds(const IdList& ids)
{
    return projects(*this).clientDeleted(ids, "syncClientDeletedProjectsWithIds:");
}

std::optional<BVClient::IdList> BVBrivantaClient::listServerDeletedProjectIds()
{
    return projects(*this).list("Deleted", "listServerDeletedProjectIds");
}

std::optional<BVClient::IdList> BVBrivantaClient::listServerUpdatedProjectIds()
{
    return projects(*this).list("Updated", "listServerUpdatedProjectIds");
}

bool BVBrivantaClient::syncClientUpdatedProjects(const Projects& objects)
{
    return projects(*this).clientUpdated(objects, "syncClientUpdatedProjects:");
}

std::optional<BVClient::Projects>
BVBrivantaClient::syncServerUpdatedProjectsWithIds(const IdList& ids)
{
    return projects(*this).serverUpdated(ids, "syncServerUpdatedProjectsWithIds:");
}

std::optional<EXResultSet> BVBrivantaClient::syncNormalizedServerProjectSequence()
{
    EXRESTRequest request;
    return projects(*this).normalized(request, "syncNormalizedServerProjectSequence");
}

// ---- Tasks ----

std::optional<BVClient::IdList> BVBrivantaClient::syncClientInsertedTasks(const Tasks& objects)
{
    // Takes the reply of an insert sent ahead when `objects` holds the same pointers in the same
    // order. With any other list the pending reply is dropped and a new request goes out.
    return tasks(*this).clientInserted(objects, "syncClientInsertedTasks:");
}

// Collect the reply with syncClientInsertedTasks on the same objects before making another call.
// Another call in between waits for this reply and throws it away, along with the ids in it.
void BVBrivantaClient::sendClientInsertedTasksAhead(const Tasks& objects)
{
    tasks(*this).clientInsertedAhead(objects);
}

// Changes only the stored request, so it can be used while another call is pending. The tasks must
// not be changed afterwards: the request holds their values as they are now, and the key would not
// notice a change.
void BVBrivantaClient::prepareClientInsertedTasks(const Tasks& objects)
{
    tasks(*this).prepareClientInserted(objects);
}

bool BVBrivantaClient::syncClientSequenceForTaskIds(const EXResultSet& rows)
{
    return tasks(*this).clientSequence(rows, "syncClientSequenceForTaskIds:");
}

void BVBrivantaClient::sendClientSequenceForTaskIdsAhead(const EXResultSet& rows)
{
    tasks(*this).clientSequenceAhead(rows);
}

// Unlike the overload above, this also lines up the insert of `next`. The tasks in `next` have to
// stay alive and unchanged until syncClientInsertedTasks is called for them, since they are
// matched by address.
void BVBrivantaClient::sendClientSequenceForTaskIdsAhead(const EXResultSet& rows,
                                                         const Tasks& next)
{
    tasks(*this).clientSequenceAheadThenInserted(rows, next);
}

std::optional<BVClient::IdList> BVBrivantaClient::listServerInsertedTaskIds()
{
    return tasks(*this).list("Inserted", "listServerInsertedTaskIds");
}

std::optional<BVClient::Tasks>
BVBrivantaClient::syncServerInsertedTasksWithIds(const IdList& ids, IdList& previousIds)
{
    return tasks(*this).serverInserted(ids, previousIds, "syncServerInsertedTasksWithIds:");
}

void BVBrivantaClient::sendServerInsertedTasksWithIdsAhead(const IdList& ids)
{
    tasks(*this).serverInsertedAhead(ids);
}

// Call it after sendClientInsertedTasksAhead and before that reply is collected. On true, collect
// in the order of the chain: the insert of `inserted`, then the order call with the rows made from
// its ids, then the insert of `next` if one was given. On false nothing was attached, and the
// order call is still to be made.
bool BVBrivantaClient::sendClientSequenceForTaskIdsOnReply(const Tasks& inserted,
                                                           const BVNewTaskOrder& order,
                                                           const Tasks* next)
{
    return tasks(*this).clientSequenceOnReply(inserted, order, next);
}

// Stops only what the reply would send. The pending call itself stays and its reply still has to
// be collected; false also comes back when nothing with a relay is pending.
bool BVBrivantaClient::stopSendingOnReply()
{
    return ahead_ && ahead_->relay && ahead_->relay->disarm();
}

// Waits without taking the reply, which is still there for the call that collects it. The result
// is also false when nothing is pending, so false need not mean that the limit has passed.
bool BVBrivantaClient::waitForReplyAhead(std::chrono::milliseconds limit)
{
    return ahead_ && ahead_->exchange && ahead_->exchange->waitForEnd(limit);
}

bool BVBrivantaClient::syncClientDeletedTasksWithIds(const IdList& ids)
{
    return tasks(*this).clientDeleted(ids, "syncClientDeletedTasksWithIds:");
}

std::optional<BVClient::IdList> BVBrivantaClient::listServerDeletedTaskIds()
{
    return tasks(*this).list("Deleted", "listServerDeletedTaskIds");
}

std::optional<BVClient::IdList> BVBrivantaClient::listServerUpdatedTaskIds()
{
    return tasks(*this).list("Updated", "listServerUpdatedTaskIds");
}

bool BVBrivantaClient::syncClientUpdatedTasks(const Tasks& objects)
{
    return tasks(*this).clientUpdated(objects, "syncClientUpdatedTasks:");
}

std::optional<BVClient::Tasks> BVBrivantaClient::syncServerUpdatedTasksWithIds(const IdList& ids)
{
    return tasks(*this).serverUpdated(ids, "syncServerUpdatedTasksWithIds:");
}

// The project id is the key, as a list of one: project 5 gives 1, 5. A sequence sent ahead for
// another project therefore does not match, and its reply is dropped.
std::optional<EXResultSet>
BVBrivantaClient::syncNormalizedServerTaskSequenceForProjectWithId(int64_t projectId)
{
    const Node root = exchange(
        QStringLiteral("syncNormalizedServerTaskSequence"), keyOf(IdList {projectId}),
        [projectId](EXRESTRequest& request) {
            // The id is captured by value, so unlike the writers for objects and rows this one
            // refers to nothing outside itself.
            fillNormalizedTaskSequenceRequest(request, projectId);
        },
        "syncNormalizedServerTaskSequenceForProjectWithId:");
    return tasks(*this).normalizedSequenceAt(root);
}

// Collect one project's sequence before sending the next ahead: with project 5 pending, a call for
// project 6 waits for the reply to 5 and drops it.
void BVBrivantaClient::sendNormalizedServerTaskSequenceForProjectWithIdAhead(int64_t projectId)
{
    sendAhead(QStringLiteral("syncNormalizedServerTaskSequence"), keyOf(IdList {projectId}),
              [projectId](EXRESTRequest& request) {
                  fillNormalizedTaskSequenceRequest(request, projectId);
              });
}

// Shared by the call and its variant sent ahead, because equal keys have to mean equal requests.
void BVBrivantaClient::fillNormalizedTaskSequenceRequest(EXRESTRequest& request,
                                                         int64_t projectId)
{
    request.addArgumentIntegerValue(QStringLiteral("projectId"), projectId);
}
