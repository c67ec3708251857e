/*
 * Answers signed, form-encoded API calls from memory, so tests can run a client against a to-do
 * service that keeps users, devices, categories, projects and tasks. handle() reads the form,
 * records the request, applies a configured fault, checks key and signature, and passes the call
 * to dispatch(), which resolves the user and hands on to userCall() or entityCall(). Inserts,
 * updates and deletes go into a per-user change log with rising serials, from which a device
 * learns what others changed since its last finished synchronization. The public methods lock
 * mutex_; the private helpers take no lock and rely on their caller holding it.
 */
#include "FakeCloud.h"

#include "rest/EXRESTNode.h"
#include "rest/EXRESTResponse.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <set>

namespace {

// The index into this array is the "kind" used throughout: 0 categories, 1 projects, 2 tasks.
// User::objects and kItems use the same index, so the order must stay the same in each.
const std::array<QString, 3> kLists
    = {QStringLiteral("categories"), QStringLiteral("projects"), QStringLiteral("tasks")};
const std::array<QString, 3> kItems
    = {QStringLiteral("category"), QStringLiteral("project"), QStringLiteral("task")};
// Tasks are the one kind whose order and listings can be narrowed to a project; the other kinds
// have a single order per user.
constexpr int kTasks = 2;

// The plus signs must be replaced before percent-decoding, or an encoded plus would turn into a
// space as well: "a+b%2Bc" becomes "a b+c".
QString decode(QByteArray text)
{
    text.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

// Also escapes double quotes, so the result can stand in an attribute value as well as in element
// text.
QByteArray escaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

// The inner text is inserted as it is, so callers must pass XML that is already escaped.
QByteArray ok(const QByteArray& inner = QByteArray())
{
    return "<rsp stat=\"ok\">" + inner + "</rsp>";
}

QByteArray fail(int code, const QString& message)
{
    return "<rsp stat=\"fail\"><err code=\"" + QByteArray::number(code) + "\" msg=\""
        + escaped(message) + "\"/></rsp>";
}

QByteArray integerList(const char* name, const char* item, const std::vector<int64_t>& values)
{
    QByteArray xml = QByteArray("<") + name + ">";
    for (int64_t value : values)
        xml += QByteArray("<") + item + ">" + QByteArray::number(value) + "</" + item + ">";
    return xml + "</" + name + ">";
}

// Null gives an empty list, so an absent sub-node can be passed straight in. An entry that is no
// number becomes 0 and keeps its place, which matters where two lists are read in parallel.
std::vector<int64_t> integersOf(const EXRESTNode* list)
{
    std::vector<int64_t> values;
    if (list) {
        for (const auto& child : list->subNodes())
            values.push_back(child->content().trimmed().toLongLong());
    }
    return values;
}

FakeCloud::Answer reply(const QByteArray& body)
{
    FakeCloud::Answer answer;
    answer.body = body;
    return answer;
}

FakeCloud::Answer silence()
{
    FakeCloud::Answer answer;
    answer.never = true;
    return answer;
}

// Carries an ordinary ok body too, so a client that ignores the status and location would take it
// for a success.
FakeCloud::Answer redirection(const QString& location)
{
    FakeCloud::Answer answer = reply(ok());
    answer.status = 302;
    answer.location = location;
    return answer;
}

// The buffer is filled in whole 32-bit words, so the byte count must be a multiple of 4; the rest
// would stay uninitialized. 20 bytes are 5 words and give a token of 40 hex digits.
QString randomHex(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(data.data()), bytes / 4);
    return QString::fromLatin1(data.toHex());
}

} // namespace

// One request on its way through dispatch(), with its arguments as a map and the fault that
// applies to it. The map loses duplicates, while request.arguments keeps them in the order sent.
struct FakeCloud::Call {
    Request request;
    QMap<QString, QString> values; // the last value of each name
    // Faults that replace the whole reply are dealt with in handle(); the others travel along here
    // and alter one detail of an otherwise normal reply.
    Fault fault = Fault::None;

    bool has(const QString& name) const { return values.contains(name); }
    QString value(const QString& name) const { return values.value(name); }
    // The parsed "data" argument; null when it is missing or no XML.
    std::unique_ptr<EXRESTNode> data() const
    {
        // Only calls that carry data parse it: the parser logs every failure.
        if (!has(QStringLiteral("data")))
            return nullptr;
        return EXRESTResponse(value(QStringLiteral("data")).toUtf8()).parseData();
    }
};

// Runs through to the end on purpose of matching Call::values: when a name was sent twice, the
// last value counts. An absent name gives a null string.
QString FakeCloud::Request::value(const QString& name) const
{
    QString found;
    for (const auto& argument : arguments) {
        if (argument.first == name)
            found = argument.second;
    }
    return found;
}

// Shows a test whether an argument was sent more than once, which value() cannot tell.
int FakeCloud::Request::count(const QString& name) const
{
    return int(std::count_if(arguments.cbegin(), arguments.cend(),
                             [&](const auto& argument) { return argument.first == name; }));
}

FakeCloud::Answer FakeCloud::handle(const QByteArray& formBody)
{
    std::function<void(const QString&)> gate;
    {
        // The gate is copied under the lock but called without it. A gate may therefore block, or
        // call public methods of this object, without holding up other requests or deadlocking.
        std::lock_guard lock(mutex_);
        gate = replyGate_;
    }
    if (gate) {
        QString method;
        // Only the method name is needed here, so this is a small parse ahead of the full one. As
        // there, the last "method" argument wins; the 7 characters cut off are "method=".
        for (const QByteArray& piece : formBody.split('&'))
            if (piece.startsWith("method="))
                method = decode(piece.mid(7));
        gate(method);
    }
    std::lock_guard lock(mutex_);
    Call call;
    call.request.body = formBody;
    for (const QByteArray& piece : formBody.split('&')) {
        // Skips the empty pieces that a doubled or trailing ampersand, or an empty body, leaves
        // behind.
        if (piece.isEmpty())
            continue;
        // Splits at the first equals sign, so later ones stay part of the value. A piece without
        // one is a name with a null value.
        const qsizetype equals = piece.indexOf('=');
        const QString name = decode(equals < 0 ? piece : piece.left(equals));
        const QString value = equals < 0 ? QString() : decode(piece.mid(equals + 1));
        call.request.arguments.append({name, value});
        call.values.insert(name, value);
    }
    call.request.method = call.value(QStringLiteral("method"));
    // Recorded before faults and checks, so requests() also shows calls that were refused or got
    // no reply.
    requests_.push_back(call.request);
    // A fault set for this method goes first; the one stored under the empty name applies to
    // methods that have none. Setting None for a single method therefore does not exempt it from
    // the general fault.
    call.fault = faults_.value(call.request.method, Fault::None);
    if (call.fault == Fault::None)
        call.fault = faults_.value(QString(), Fault::None);

    // These faults answer before the key and signature checks and before any data is touched, so
    // such a call changes nothing in the account.
    switch (call.fault) {
    case Fault::NoReply:
        return silence();
    case Fault::NotXml:
        return reply(QByteArrayLiteral("Service temporarily unavailable <"));
    case Fault::NotOk:
        return reply(fail(1, QStringLiteral("Switched to fail")));
    case Fault::Redirect:
        return redirection(QStringLiteral("/api/moved"));
    case Fault::HugeReply: {
        const QByteArray head = "<rsp stat=\"ok\"><pad>";
        const QByteArray tail = "</pad></rsp>";
        // The padding makes the whole body exactly hugeReplySize_ bytes long. Head and tail take
        // 20 + 12 = 32 bytes, so a size of 1000 gives 968 filler characters; sizes below 32 still
        // give 32 bytes.
        const qsizetype padding
            = std::max<qsizetype>(0, hugeReplySize_ - head.size() - tail.size());
        return reply(head + QByteArray(padding, 'x') + tail);
    }
    default:
        break;
    }

    if (call.value(QStringLiteral("api_key")) != apiKey())
        return reply(fail(kInvalidApiKey, QStringLiteral("Invalid API Key")));
    QStringList names = call.values.keys();
    names.removeAll(QStringLiteral("api_sig"));
    // The signature covers the arguments in case-insensitive order of their names, whereas the map
    // sorts by case. The stable sort keeps names that differ only in case in the map's order, so
    // the result is well defined.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    // The signed text is the secret followed by each name and its decoded value, with no
    // separators: a=1 and b=2 add "a1b2". The signature itself was taken out of the names above.
    QString text = signingSecret();
    for (const QString& name : names)
        text += name + call.value(name);
    // Methods starting with "tl." are signed with MD5, the others with SHA-1. The digest is
    // compared as lower-case hex, so a signature in upper case is refused.
    const bool legacy = call.request.method.startsWith(QLatin1String("tl."));
    const QByteArray expected
        = QCryptographicHash::hash(text.toUtf8(),
                                   legacy ? QCryptographicHash::Md5 : QCryptographicHash::Sha1)
              .toHex();
    if (call.value(QStringLiteral("api_sig")).toLatin1() != expected)
        return reply(fail(kInvalidSignature, QStringLiteral("Invalid signature")));
    return reply(dispatch(call));
}

// The methods up to the token lookup work without a login, though they too had to pass the key and
// signature checks. Everything after it acts on the user the token belongs to.
QByteArray FakeCloud::dispatch(Call& call)
{
    const QString& method = call.request.method;
    if (method == QLatin1String("bv.reflection.protocol_info"))
        return ok(call.fault == Fault::OtherVersion ? "<version>2.0</version>"
                                                    : "<version>1.0</version>");
    if (method == QLatin1String("tl.test.echo"))
        return ok("<echo/>");
    if (method == QLatin1String("bv.users.create")) {
        const QString login = call.value(QStringLiteral("user_name"));
        const QString password = call.value(QStringLiteral("password"));
        const QString email = call.value(QStringLiteral("email"));
        // The order of these checks decides which error code a request with several mistakes gets:
        // differing passwords first, then invalid fields, then a taken name, then a taken e-mail
        // address.
        if (password != call.value(QStringLiteral("password_confirmation")))
            return fail(28, QStringLiteral("Passwords do not match"));
        if (login.trimmed().isEmpty() || password.isEmpty() || !email.contains(u'@'))
            return fail(29, QStringLiteral("Fields invalid"));
        if (userForLogin(login))
            return fail(30, QStringLiteral("User name taken"));
        for (const User& user : users_) {
            // E-mail addresses are compared without regard to case, while login names must match
            // exactly to count as taken.
            if (user.email.compare(email, Qt::CaseInsensitive) == 0)
                return fail(31, QStringLiteral("E-mail taken"));
        }
        users_.push_back(User {login, password, email, randomHex(20), {}, {}, {}, {}});
        return ok("<auth><token>" + users_.back().token.toLatin1() + "</token></auth>");
    }
    if (method == QLatin1String("bv.users.authenticate")
        || method == QLatin1String("tl.user.identify")) {
        const User* user = userForLogin(call.value(QStringLiteral("login")));
        // An unknown login and a wrong password give the same error, so the client cannot tell
        // them apart.
        if (!user || user->password != call.value(QStringLiteral("password")))
            return fail(kLoginFailed, QStringLiteral("Login failed"));
        return ok("<auth><token>" + user->token.toLatin1() + "</token></auth>");
    }

    User* user = userForToken(call.value(QStringLiteral("auth_token")));
    if (!user)
        return fail(kInvalidToken, QStringLiteral("Invalid auth token"));
    if (method == QLatin1String("bv.users.check_token")
        || method == QLatin1String("tl.auth.checkToken")) {
        return ok("<auth><token>" + user->token.toLatin1() + "</token></auth><user username=\""
                  + escaped(user->login) + "\"/>");
    }
    // A name of the form bv.list.verb goes to entityCall() when its middle part is one of kLists.
    // Others, such as those for devices and synchronizations, fall through to userCall(), which
    // also refuses unknown methods.
    const QStringList parts = method.split(u'.');
    if (parts.size() == 3 && parts[0] == QLatin1String("bv")) {
        for (int kind = 0; kind < 3; ++kind) {
            if (parts[1] == kLists[size_t(kind)])
                return entityCall(call, *user, kind, parts[2]);
        }
    }
    return userCall(call, *user);
}

QByteArray FakeCloud::userCall(Call& call, User& user)
{
    const QString& method = call.request.method;
    const QString deviceName = call.value(QStringLiteral("device_name"));
    // Both lookups are made up front and may end at devices.end(). Synchronization calls go by the
    // device's name, update and destroy by its id.
    const auto device = std::find_if(user.devices.begin(), user.devices.end(),
                                     [&](const Device& d) { return d.name == deviceName; });
    const auto deviceById
        = std::find_if(user.devices.begin(), user.devices.end(), [&](const Device& d) {
              return d.id == call.value(QStringLiteral("id")).toLongLong();
          });

    if (method == QLatin1String("bv.users.delete_all_resources")) {
        for (int kind = 0; kind < 3; ++kind) {
            // The deletions must be logged before the map is cleared, since the ids come from it.
            // Other devices then see them as deleted objects.
            for (const auto& [id, record] : user.objects[size_t(kind)])
                recordChange(user, kind, Op::Delete, id);
            user.objects[size_t(kind)].clear();
        }
        return ok();
    }
    if (method == QLatin1String("bv.devices.list")) {
        QByteArray xml = "<devices>";
        for (const Device& d : user.devices)
            xml += writeDevice(d);
        return ok(xml + "</devices>");
    }
    if (method == QLatin1String("bv.devices.show")) {
        const QString name = call.value(QStringLiteral("name"));
        for (const Device& d : user.devices) {
            if (d.name == name)
                return ok(writeDevice(d));
        }
        return fail(kNotFound, QStringLiteral("No such device"));
    }
    if (method == QLatin1String("bv.devices.update")) {
        if (deviceById == user.devices.end())
            return fail(kNotFound, QStringLiteral("No such device"));
        // Marking a device as primary first takes the mark from the others, so there is at most
        // one afterwards. A value other than "1" unmarks this device and gives the mark to no
        // other.
        const bool primary = call.value(QStringLiteral("is_primary")) == QLatin1String("1");
        if (primary) {
            for (Device& d : user.devices)
                d.primary = false;
        }
        deviceById->primary = primary;
        return ok();
    }
    if (method == QLatin1String("bv.devices.destroy")) {
        if (deviceById == user.devices.end())
            return fail(kNotFound, QStringLiteral("No such device"));
        user.devices.erase(deviceById);
        return ok();
    }
    if (method == QLatin1String("bv.synchronizations.create")) {
        if (deviceName.isEmpty())
            return fail(45, QStringLiteral("Device name not set"));
        // A user can have one open synchronization at a time; even the device that holds it gets
        // this error when it asks again.
        if (user.syncingDevice)
            return fail(43, QStringLiteral("A synchronization is in progress"));
        Device* syncing = device != user.devices.end() ? &*device : nullptr;
        if (!syncing) {
            // A device that synchronizes under a new name is registered on the spot, and becomes
            // primary if it is the user's first. Its seen serial of 0 makes the whole change log
            // news to it. The pointer is taken after the insertion, which may move the elements.
            user.devices.push_back(Device {nextId_++, deviceName, 0, {}, user.devices.empty(), 0});
            syncing = &user.devices.back();
        }
        syncing->type = call.value(QStringLiteral("device_type")).toLongLong();
        user.syncingDevice = deviceName;
        QByteArray xml = "<synchronization><primary_device>"
            + QByteArray(syncing->primary ? "true" : "false") + "</primary_device>";
        // The position in this array is cast to Op below, so the names must stay in the order of
        // its values.
        static const char* const ops[] = {"inserted", "updated", "deleted"};
        // With LeaveCountsOut the three task counts are absent from the reply, while those of
        // categories and projects stay.
        const int kinds = call.fault == Fault::LeaveCountsOut ? 2 : 3;
        for (int kind = 0; kind < kinds; ++kind) {
            for (int op = 0; op < 3; ++op) {
                const QByteArray name = kLists[size_t(kind)].toLatin1() + '_' + ops[op];
                // Counts what the list_ids modes would report to this device for the same kind and
                // operation, without narrowing tasks to a project.
                xml += "<" + name + ">"
                    + QByteArray::number(
                           qsizetype(changedIds(user, kind, Op(op), deviceName, 0).size()))
                    + "</" + name + ">";
            }
        }
        return ok(xml + "</synchronization>");
    }
    if (method == QLatin1String("bv.synchronizations.update")) {
        if (!user.syncingDevice || *user.syncingDevice != deviceName)
            return fail(kNoSynchronization, QStringLiteral("No synchronization in progress"));
        const QString state = call.value(QStringLiteral("state"));
        if (state == QLatin1String("finished")) {
            // Only finishing moves the seen serial forward, so changes logged up to now are not
            // reported to this device again. Canceling leaves it alone, and changes by others are
            // offered again next time.
            device->lastSync = QDateTime::currentDateTimeUtc();
            device->seenSerial = serial_;
            user.syncingDevice.reset();
        } else if (state == QLatin1String("canceled")) {
            user.syncingDevice.reset();
        } else if (state != QLatin1String("started")) {
            return fail(kBadArguments, QStringLiteral("Unknown state"));
        }
        return ok();
    }
    if (method == QLatin1String("bv.synchronizations.destroy")) {
        // Ends the synchronization only if this device holds it; otherwise nothing happens and the
        // reply is still ok.
        if (user.syncingDevice && *user.syncingDevice == deviceName)
            user.syncingDevice.reset();
        return ok();
    }
    return fail(kBadArguments, QStringLiteral("Unknown method"));
}

// Verbs shared by the three kinds. Each multi-object verb that can fail checks its whole input
// before it changes anything, so an error reply means that nothing was stored.
QByteArray FakeCloud::entityCall(Call& call, User& user, int kind, const QString& verb)
{
    auto& objects = user.objects[size_t(kind)];
    const QString& listName = kLists[size_t(kind)];
    const QString& itemName = kItems[size_t(kind)];
    const int64_t projectId = call.value(QStringLiteral("project_id")).toLongLong();
    const auto data = call.data();

    if (verb == QLatin1String("insert") || verb == QLatin1String("update")) {
        if (!data || data->name() != listName)
            return fail(kBadArguments, QStringLiteral("No list in data"));
        std::vector<Record> records;
        for (const auto& item : data->subNodes()) {
            if (item->name() != itemName)
                return fail(kBadArguments, QStringLiteral("Wrong item"));
            Record record;
            for (const auto& field : item->subNodes())
                record.fields.push_back(
                    Field {field->name(), field->attributes(), field->content().trimmed()});
            records.push_back(std::move(record));
        }
        if (verb == QLatin1String("update")) {
            // A first pass over the ids makes the update all or nothing: one unknown id refuses
            // the whole list.
            for (const Record& record : records) {
                if (!objects.count(fieldText(record, QStringLiteral("id")).toLongLong()))
                    return fail(kNotFound, QStringLiteral("No such object"));
            }
            for (Record& record : records) {
                const int64_t id = fieldText(record, QStringLiteral("id")).toLongLong();
                // The sent record replaces the stored one completely, so fields the client leaves
                // out are gone. Only the position is carried over, and it must be read before the
                // old record is overwritten.
                record.sequence = objects[id].sequence;
                objects[id] = std::move(record);
                recordChange(user, kind, Op::Update, id);
            }
            return ok();
        }
        std::vector<int64_t> ids;
        for (Record& record : records) {
            const int64_t id = nextId_++;
            // A new object goes to the end of its scope: after sequences 1, 2 and 5 it gets 6, and
            // in an empty scope 1. The scope is worked out anew for each record, so several
            // inserted together line up in the order sent. A task without a project is placed
            // after the last of all tasks.
            const std::vector<int64_t> scope = scopeOrder(user, kind, projectOf(record));
            record.sequence = scope.empty() ? 1 : objects[scope.back()].sequence + 1;
            objects[id] = std::move(record);
            recordChange(user, kind, Op::Insert, id);
            ids.push_back(id);
        }
        // Both faults alter just the reply. The objects are stored and logged under their real
        // ids, so the client's view and the account's differ afterwards.
        if (call.fault == Fault::FewerIds && !ids.empty())
            ids.pop_back();
        if (call.fault == Fault::ZeroId && !ids.empty())
            ids.front() = 0;
        return ok(integerList("ids", "id", ids));
    }
    if (verb == QLatin1String("destroy")) {
        if (!data || data->name() != QLatin1String("ids"))
            return fail(kBadArguments, QStringLiteral("No ids in data"));
        for (int64_t id : integersOf(data.get())) {
            // Unknown ids are passed over without an error. An id sent twice is logged once,
            // because the second erase finds nothing.
            if (objects.erase(id))
                recordChange(user, kind, Op::Delete, id);
        }
        return ok();
    }
    if (verb == QLatin1String("list_ids")) {
        const QString mode = call.value(QStringLiteral("mode"));
        // With no open synchronization the name is empty, and changedIds() then leaves out no
        // change because of its origin.
        const QString device = user.syncingDevice.value_or(QString());
        std::vector<int64_t> ids;
        // Without a project_id the project is 0, which scopeOrder() takes as no restriction, so
        // "all" lists the tasks of every project. "from_project" insists on tasks and a positive
        // project, and otherwise ends as an unknown mode.
        if (mode == QLatin1String("all"))
            ids = scopeOrder(user, kind, kind == kTasks ? projectId : 0);
        else if (mode == QLatin1String("from_project") && kind == kTasks && projectId > 0)
            ids = scopeOrder(user, kind, projectId);
        else if (mode == QLatin1String("inserted"))
            ids = changedIds(user, kind, Op::Insert, device, projectId);
        else if (mode == QLatin1String("updated"))
            ids = changedIds(user, kind, Op::Update, device, projectId);
        else if (mode == QLatin1String("deleted"))
            ids = changedIds(user, kind, Op::Delete, device, projectId);
        else
            return fail(kBadArguments, QStringLiteral("Unknown mode"));
        return ok(integerList("ids", "id", ids));
    }
    if (verb == QLatin1String("list")) {
        if (!data || data->name() != QLatin1String("ids"))
            return fail(kBadArguments, QStringLiteral("No ids in data"));
        std::vector<int64_t> found;
        // Ids that do not exist are dropped silently, so the reply can be shorter than the
        // request. The order asked for is kept.
        for (int64_t id : integersOf(data.get())) {
            if (objects.count(id))
                found.push_back(id);
        }
        if (call.fault == Fault::LeaveIdsOut && !found.empty())
            found.pop_back();
        QByteArray xml = "<" + listName.toLatin1() + ">";
        std::vector<int64_t> previous;
        for (int64_t id : found) {
            xml += writeRecord(itemName, id, objects[id]);
            const std::vector<int64_t> scope = scopeOrder(user, kind, projectOf(objects[id]));
            const auto at = std::find(scope.begin(), scope.end(), id);
            // The neighbour before the object in its own scope, or 0 for the first. In a scope
            // ordered 7, 4, 9, a request for 4 and 9 gives 7 and 4. The entries run parallel to
            // the records written above.
            previous.push_back(at == scope.begin() ? 0 : *(at - 1));
        }
        xml += "</" + listName.toLatin1() + ">";
        if (call.value(QStringLiteral("include_sequence")) == QLatin1String("1")
            && call.fault != Fault::LeavePreviousIdsOut)
            xml += integerList("previous_ids", "id", previous);
        return ok(xml);
    }
    // Task order belongs to a project, so these two verbs insist on the argument. Only its
    // presence is checked: a value of 0 passes and stands for all tasks.
    if (kind == kTasks && !call.has(QStringLiteral("project_id"))
        && (verb == QLatin1String("get_sequence") || verb == QLatin1String("normalize_sequence")))
        return fail(kBadArguments, QStringLiteral("No project_id"));
    if (verb == QLatin1String("get_sequence")) {
        const std::vector<int64_t> ids = scopeOrder(user, kind, projectId);
        std::vector<int64_t> sequences;
        for (int64_t id : ids)
            sequences.push_back(objects[id].sequence);
        return ok("<sequence>" + integerList("ids", "id", ids) + integerList("sqs", "sq", sequences)
                  + "</sequence>");
    }
    if (verb == QLatin1String("normalize_sequence")) {
        // Closes gaps and ties without changing the order: sequences 2, 5, 9 become 1, 2, 3. Like
        // the other sequence verbs, it logs no change, so other devices do not see these objects
        // as updated.
        renumber(user, kind, scopeOrder(user, kind, projectId));
        return ok();
    }
    if (verb == QLatin1String("apply_sequence") || verb == QLatin1String("adjust_sequence")) {
        const bool apply = verb == QLatin1String("apply_sequence");
        if (!data || data->name() != QLatin1String("sequence"))
            return fail(kBadArguments, QStringLiteral("No sequence in data"));
        const std::vector<int64_t> ids
            = integersOf(EXRESTNode::validSubNode(data.get(), QStringLiteral("ids")));
        // The second list runs parallel to the ids: new sequence numbers for apply_sequence, the
        // ids to follow for adjust_sequence. An absent list counts as empty and is caught by the
        // length check unless both are.
        const std::vector<int64_t> seconds = integersOf(EXRESTNode::validSubNode(
            data.get(), apply ? QStringLiteral("sqs") : QStringLiteral("previous_ids")));
        if (ids.size() != seconds.size())
            return fail(kBadArguments, QStringLiteral("Lists differ in length"));
        for (int64_t id : ids) {
            if (!objects.count(id))
                return fail(kNotFound, QStringLiteral("No such object"));
        }
        for (size_t i = 0; i < ids.size(); ++i) {
            if (apply) {
                objects[ids[i]].sequence = seconds[i];
                continue;
            }
            // Each move works on the order left by the one before, so the sequence of the pairs
            // matters. With order 5, 6, 7, moving 5 behind 6 gives 6, 5, 7, renumbered 1, 2, 3.
            std::vector<int64_t> order = scopeOrder(user, kind, projectOf(objects[ids[i]]));
            // The object is taken out before its predecessor is looked up, because erasing would
            // make an iterator found earlier invalid.
            order.erase(std::find(order.begin(), order.end(), ids[i]));
            const auto previous = std::find(order.begin(), order.end(), seconds[i]);
            if (seconds[i] == 0)
                order.insert(order.begin(), ids[i]);
            else
                order.insert(previous == order.end() ? order.end() : previous + 1, ids[i]);
            renumber(user, kind, order);
        }
        return ok();
    }
    return fail(kBadArguments, QStringLiteral("Unknown method"));
}

FakeCloud::User* FakeCloud::userForToken(const QString& token)
{
    for (User& user : users_) {
        // The check for an empty token keeps a call without auth_token from matching any user.
        if (!token.isEmpty() && user.token == token)
            return &user;
    }
    return nullptr;
}

FakeCloud::User* FakeCloud::userForLogin(const QString& login)
{
    for (User& user : users_) {
        if (user.login == login)
            return &user;
    }
    return nullptr;
}

const FakeCloud::User* FakeCloud::userForLogin(const QString& login) const
{
    return const_cast<FakeCloud*>(this)->userForLogin(login);
}

// Notes the device that is synchronizing as the origin, or an empty name outside a
// synchronization, so that changedIds() can hide a device's own changes from it. The serial
// counter is shared by all users and only rises.
void FakeCloud::recordChange(User& user, int kind, Op op, int64_t id)
{
    user.changes.push_back(
        Change {kind, op, id, user.syncingDevice.value_or(QString()), ++serial_});
}

// Boils the change log down to the ids to report for one operation, each at most once. If object
// 12 was inserted, updated and deleted since the last synchronization, it appears in none of the
// three lists. If it was known before and then updated and deleted, it appears as deleted only.
std::vector<int64_t> FakeCloud::changedIds(const User& user, int kind, Op op, const QString& device,
                                           int64_t projectId) const
{
    int64_t seen = 0;
    for (const Device& d : user.devices) {
        if (d.name == device)
            seen = d.seenSerial;
    }
    std::set<int64_t> inserted;
    std::vector<int64_t> ids;
    std::set<int64_t> listed;
    const auto& objects = user.objects[size_t(kind)];
    for (const Change& change : user.changes) {
        // Drops other kinds, changes the device had already seen when it last finished, and those
        // made during its own synchronizations.
        if (change.kind != kind || change.serial <= seen
            || (!device.isEmpty() && change.device == device))
            continue;
        if (change.op == Op::Insert)
            inserted.insert(change.id);
        if (change.op != op || listed.count(change.id))
            continue;
        // To this device an object inserted since then is simply new, so later updates are not
        // listed separately, and a later deletion is not news either.
        if (op != Op::Insert && inserted.count(change.id))
            continue;
        ids.push_back(change.id);
        listed.insert(change.id);
    }
    // The log tells what happened, not what is left. Deletions therefore count only for objects
    // that are gone, and insertions and updates only for those that still exist and, for tasks
    // with a project given, now belong to it.
    std::erase_if(ids, [&](int64_t id) {
        const auto record = objects.find(id);
        if (op == Op::Delete)
            return record != objects.end();
        return record == objects.end()
            || (kind == kTasks && projectId > 0 && projectOf(record->second) != projectId);
    });
    return ids;
}

// Sorts by sequence and, on a tie, by id, so equal numbers still give a fixed order: sequences 2,
// 1, 2 for ids 9, 7, 3 give 7, 3, 9. A project of 0 or less lifts the restriction for tasks; for
// other kinds the project is ignored.
std::vector<int64_t> FakeCloud::scopeOrder(const User& user, int kind, int64_t projectId) const
{
    std::vector<std::pair<int64_t, int64_t>> keyed; // sequence, id
    for (const auto& [id, record] : user.objects[size_t(kind)]) {
        if (kind != kTasks || projectId <= 0 || projectOf(record) == projectId)
            keyed.push_back({record.sequence, id});
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<int64_t> ids;
    for (const auto& [sequence, id] : keyed)
        ids.push_back(id);
    return ids;
}

// Gives 0 for a record without the field or with text that is no number.
int64_t FakeCloud::projectOf(const Record& record)
{
    return fieldText(record, QStringLiteral("project-id")).toLongLong();
}

// The first field of that name counts here, and setField() changes that same one.
QString FakeCloud::fieldText(const Record& record, const QString& name)
{
    for (const Field& field : record.fields) {
        if (field.name == name)
            return field.text;
    }
    return QString();
}

void FakeCloud::setField(Record& record, const QString& name, const QString& text)
{
    for (Field& field : record.fields) {
        if (field.name == name) {
            field.text = text;
            return;
        }
    }
    // An added field is typed as an integer, while a changed one above keeps its attributes.
    // writeRecord() picks the form of the text by that type.
    record.fields.push_back(
        Field {name, {{QStringLiteral("type"), QStringLiteral("integer")}}, text});
}

void FakeCloud::renumber(User& user, int kind, const std::vector<int64_t>& order)
{
    int64_t sequence = 0;
    for (int64_t id : order)
        user.objects[size_t(kind)][id].sequence = ++sequence;
}

QByteArray FakeCloud::writeRecord(const QString& element, int64_t id, const Record& record)
{
    // Works on a copy so that the stored fields stay as the client sent them. Id and sequence come
    // from the map key and the record, and override fields of the same name.
    Record copy = record;
    setField(copy, QStringLiteral("id"), QString::number(id));
    setField(copy, QStringLiteral("sequence"), QString::number(record.sequence));
    QByteArray xml = "<" + element.toLatin1() + ">";
    for (const Field& field : copy.fields) {
        xml += "<" + field.name.toUtf8();
        for (auto attribute = field.attributes.cbegin(); attribute != field.attributes.cend();
             ++attribute)
            xml += " " + attribute.key().toUtf8() + "=\"" + escaped(attribute.value()) + "\"";
        xml += ">";
        // Typed values are written as escaped text and untyped ones as CDATA. Since ]]> would end
        // such a section early, it is split between two sections, which a parser joins back to the
        // original text.
        if (field.attributes.contains(QStringLiteral("type")))
            xml += escaped(field.text);
        else if (!field.text.isEmpty())
            xml += "<![CDATA[" + field.text.toUtf8().replace("]]>", "]]]]><![CDATA[>") + "]]>";
        xml += "</" + field.name.toUtf8() + ">";
    }
    return xml + "</" + element.toLatin1() + ">";
}

QByteArray FakeCloud::writeDevice(const Device& device)
{
    QByteArray xml = "<device><id type=\"integer\">" + QByteArray::number(device.id)
        + "</id><name><![CDATA[" + device.name.toUtf8() + "]]></name><type type=\"integer\">"
        + QByteArray::number(device.type) + "</type>";
    // A device that has not finished a synchronization has no valid time and gets an element
    // marked as nil instead of a date.
    if (device.lastSync.isValid())
        xml += "<last-sync type=\"datetime\">"
            + device.lastSync.toUTC()
                  .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))
                  .toLatin1()
            + "</last-sync>";
    else
        xml += "<last-sync type=\"datetime\" nil=\"true\"></last-sync>";
    return xml + "<is-primary type=\"boolean\">" + (device.primary ? "true" : "false")
        + "</is-primary></device>";
}

QString FakeCloud::addUser(const QString& login, const QString& password, const QString& email)
{
    std::lock_guard lock(mutex_);
    users_.push_back(User {login, password, email, randomHex(20), {}, {}, {}, {}});
    return users_.back().token;
}

int64_t FakeCloud::addDevice(const QString& login, const QString& name, int64_t type,
                             bool primary, const QDateTime& lastSync)
{
    std::lock_guard lock(mutex_);
    User* user = userForLogin(login);
    if (!user)
        return 0;
    if (primary)
        for (Device& device : user->devices)
            device.primary = false;
    // The seen serial starts at 0 whatever lastSync says: the date is just shown in replies and
    // does not limit which changes are reported.
    user->devices.push_back(Device {nextId_++, name, type, lastSync, primary, 0});
    return user->devices.back().id;
}

QString FakeCloud::tokenOf(const QString& login) const
{
    std::lock_guard lock(mutex_);
    const User* user = userForLogin(login);
    return user ? user->token : QString();
}

void FakeCloud::setReplyGate(std::function<void(const QString& method)> gate)
{
    std::lock_guard lock(mutex_);
    // A request that has already copied the previous gate still runs that one.
    replyGate_ = std::move(gate);
}

// Places the object last in its scope and logs it as inserted, as a client's insert would. The
// fields carry no attributes, so replies give them as CDATA. An unknown login or kind gives 0,
// which is never taken for a stored object as long as ids start above it.
int64_t FakeCloud::addObject(const QString& login, int kind, const QMap<QString, QString>& fields)
{
    std::lock_guard lock(mutex_);
    User* user = userForLogin(login);
    if (!user || kind < 0 || kind > 2)
        return 0;
    Record record;
    for (auto field = fields.cbegin(); field != fields.cend(); ++field)
        record.fields.push_back(Field {field.key(), {}, field.value()});
    const int64_t id = nextId_++;
    const std::vector<int64_t> scope = scopeOrder(*user, kind, projectOf(record));
    record.sequence = scope.empty() ? 1 : user->objects[size_t(kind)][scope.back()].sequence + 1;
    user->objects[size_t(kind)][id] = std::move(record);
    recordChange(*user, kind, Op::Insert, id);
    return id;
}

// The fault stays in force until it is replaced; an empty method name sets it for methods without
// one of their own.
void FakeCloud::setFault(const QString& method, Fault fault)
{
    std::lock_guard lock(mutex_);
    faults_.insert(method, fault);
}

void FakeCloud::setHugeReplySize(qsizetype bytes)
{
    std::lock_guard lock(mutex_);
    hugeReplySize_ = bytes;
}

std::vector<FakeCloud::Request> FakeCloud::requests() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so a test can go through it while further requests
    // arrive.
    return requests_;
}

std::vector<int64_t> FakeCloud::orderedIds(const QString& login, int kind, int64_t projectId) const
{
    std::lock_guard lock(mutex_);
    const User* user = userForLogin(login);
    return user && kind >= 0 && kind <= 2 ? scopeOrder(*user, kind, projectId)
                                          : std::vector<int64_t>();
}

QString FakeCloud::field(const QString& login, int kind, int64_t id, const QString& name) const
{
    std::lock_guard lock(mutex_);
    const User* user = userForLogin(login);
    if (!user || kind < 0 || kind > 2)
        return QString();
    const auto record = user->objects[size_t(kind)].find(id);
    if (record == user->objects[size_t(kind)].end())
        return QString();
    // The position is kept beside the fields, so it is answered from there; a "sequence" field
    // sent by a client is not consulted.
    if (name == QLatin1String("sequence"))
        return QString::number(record->second.sequence);
    return fieldText(record->second, name);
}

bool FakeCloud::hasOpenSynchronization(const QString& login) const
{
    std::lock_guard lock(mutex_);
    const User* user = userForLogin(login);
    return user && user->syncingDevice;
}
