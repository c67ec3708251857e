// The credential storages: the Secret Service through libsecret, and the store in memory that
// stands in when no Secret Service answers.
// GLib's headers come before Qt's: Qt defines "signals" as a keyword, which GDBus uses as a name.
#include <libsecret/secret.h>

#include "httpclient/NXCredentialStorage.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <dlfcn.h>

namespace {

// libsecret is opened on first use rather than linked: with GIO and the libraries under it, it
// would otherwise be loaded and relocated at every start, before the window shows, for a keyring
// only syncing with a password ever asks. Without it there is no Secret Service.
struct SecretLibrary {
    // decltype only borrows the function types from the header, so these pointers need no link
    // against libsecret.
    decltype(&secret_password_storev_sync) storev = nullptr;
    decltype(&secret_password_lookupv_sync) lookupv = nullptr;
    decltype(&secret_password_clearv_sync) clearv = nullptr;
    decltype(&secret_password_free) release = nullptr;

    // Null when the library or one of its functions is missing.
    static const SecretLibrary* get()
    {
        // The lambda runs once, even with several threads arriving together, and its answer is
        // kept, a null one included: a library that failed to load is not tried again. The handle
        // stays open on success because the pointers would dangle after a dlclose.
        static const SecretLibrary* library = [] () -> const SecretLibrary* {
            void* handle = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                return nullptr;
            static SecretLibrary loaded;
            loaded.storev = reinterpret_cast<decltype(storev)>(
                dlsym(handle, "secret_password_storev_sync"));
            loaded.lookupv = reinterpret_cast<decltype(lookupv)>(
                dlsym(handle, "secret_password_lookupv_sync"));
            loaded.clearv = reinterpret_cast<decltype(clearv)>(
                dlsym(handle, "secret_password_clearv_sync"));
            loaded.release
                = reinterpret_cast<decltype(release)>(dlsym(handle, "secret_password_free"));
            // All four or nothing, so users of the table need not check single pointers.
            if (!loaded.storev || !loaded.lookupv || !loaded.clearv || !loaded.release)
                return nullptr;
            return &loaded;
        }();
        return library;
    }
};

// A map behind its own mutex, since shared() hands one instance to whoever asks. load() goes
// through find() because [] would insert an empty entry for an unknown space.
class MemoryStorage : public NXCredentialStorage {
public:
    bool save(const Space& space, const NXHTTPCredentials& credentials) override
    {
        std::lock_guard guard(lock_);
        entries_[space] = credentials;
        return true;
    }
    NXHTTPCredentials load(const Space& space) override
    {
        std::lock_guard guard(lock_);
        const auto found = entries_.find(space);
        return found == entries_.end() ? nullptr : found->second;
    }
    void remove(const Space& space) override
    {
        std::lock_guard guard(lock_);
        entries_.erase(space);
    }
    QString kind() const override { return QStringLiteral("memory"); }

private:
    std::mutex lock_;
    std::map<Space, NXHTTPCredentials> entries_;
};

// libsecret checks the attributes of a call against this schema, so the names and types here must
// agree with attributesOf(). The schema name takes part in matching as well: after a change to it
// or to an attribute name, items saved before would no longer be found. The entry with a null name
// ends the list.
const SecretSchema* schema()
{
    static const SecretSchema schema = {
        "org.brivanta.HTTPCredentials",
        SECRET_SCHEMA_NONE,
        {
            {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"host", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"port", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
            {"protocol", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"realm", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// The attributes of a space, as libsecret's table of strings (owned by the caller).
GHashTable* attributesOf(const NXCredentialStorage::Space& space)
{
    // The keys are literals and get no destructor; the values are g_strdup copies, which the table
    // frees with g_free when its last reference goes.
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
    // Each attribute goes in even when it is empty, because an item matches on the attributes it
    // is asked for: with the realm left out, a look-up could return the item of another realm.
    g_hash_table_insert(table, const_cast<char*>("kind"),
                        g_strdup(space.proxy ? "proxy" : "server"));
    g_hash_table_insert(table, const_cast<char*>("host"),
                        g_strdup(space.host.toUtf8().constData()));
    // libsecret takes integer attributes as decimal text in such a table: port 8080 goes in as
    // "8080".
    g_hash_table_insert(table, const_cast<char*>("port"),
                        g_strdup(QByteArray::number(space.port).constData()));
    g_hash_table_insert(table, const_cast<char*>("protocol"),
                        g_strdup(space.protocol.toUtf8().constData()));
    g_hash_table_insert(table, const_cast<char*>("realm"),
                        g_strdup(space.realm.toUtf8().constData()));
    return table;
}

// Keeps a credential as one item: the space becomes its attributes, and user, password and domain
// are packed as JSON into the single string libsecret stores. The calls are the synchronous ones
// and may block for long, for instance while the user is asked to unlock the keyring, so don't
// make them where a wait would freeze the window. Error details are freed here; callers see just
// false or null.
class SecretServiceStorage : public NXCredentialStorage {
public:
    explicit SecretServiceStorage(const SecretLibrary& secret) : secret_(secret) {}

    bool save(const Space& space, const NXHTTPCredentials& credentials) override
    {
        if (!credentials)
            return false;
        QJsonObject secret {{QStringLiteral("user"),
                             credentials->value(NXHTTPAuthentication::UsernameKey).toString()},
                            {QStringLiteral("password"),
                             credentials->value(NXHTTPAuthentication::PasswordKey).toString()}};
        // Written only when present, so that load() can tell a missing domain (a null QString)
        // from an empty one.
        if (credentials->contains(NXHTTPAuthentication::AccountDomainKey))
            secret.insert(QStringLiteral("domain"),
                          credentials->value(NXHTTPAuthentication::AccountDomainKey).toString());
        const QByteArray text = QJsonDocument(secret).toJson(QJsonDocument::Compact);
        const QByteArray label = "Brivanta: " + space.host.toUtf8();
        GHashTable* attributes = attributesOf(space);
        GError* error = nullptr;
        // An item with the same attributes is updated rather than doubled, which keeps one
        // credential per space.
        const gboolean stored
            = secret_.storev(schema(), attributes, SECRET_COLLECTION_DEFAULT, label.constData(),
                             text.constData(), nullptr, &error);
        g_hash_table_unref(attributes);
        if (error)
            g_error_free(error);
        return stored;
    }
    NXHTTPCredentials load(const Space& space) override
    {
        GHashTable* attributes = attributesOf(space);
        GError* error = nullptr;
        // Null stands for no such item as well as for an error; the caller gets null for both.
        gchar* text = secret_.lookupv(schema(), attributes, nullptr, &error);
        g_hash_table_unref(attributes);
        if (error)
            g_error_free(error);
        if (!text)
            return nullptr;
        // QByteArray copies the text, so the original can be released right after. Text that isn't
        // a JSON object gives an empty object here and fails the test for "user".
        const QJsonObject secret = QJsonDocument::fromJson(QByteArray(text)).object();
        // secret_password_free wipes the memory before freeing it, which g_free would not do.
        secret_.release(text);
        if (!secret.contains(QStringLiteral("user")))
            return nullptr;
        return NXHTTPAuthentication::credentials(
            secret.value(QStringLiteral("user")).toString(),
            secret.value(QStringLiteral("password")).toString(),
            secret.contains(QStringLiteral("domain"))
                ? secret.value(QStringLiteral("domain")).toString()
                : QString());
    }
    void remove(const Space& space) override
    {
        GHashTable* attributes = attributesOf(space);
        GError* error = nullptr;
        // The result is dropped: to the caller, an item that was not there and a service that
        // failed look the same.
        secret_.clearv(schema(), attributes, nullptr, &error);
        g_hash_table_unref(attributes);
        if (error)
            g_error_free(error);
    }
    QString kind() const override { return QStringLiteral("Secret Service"); }

private:
    // Refers to the static table in SecretLibrary::get(), which lasts as long as the process.
    const SecretLibrary& secret_;
};

// Guards the pointer in sharedStorage(), not the storage behind it. sharedStorage() returns a bare
// reference, so hold this lock for as long as that reference is used.
std::mutex& sharedLock()
{
    static std::mutex lock;
    return lock;
}

// Null means that no storage has been chosen yet.
std::shared_ptr<NXCredentialStorage>& sharedStorage()
{
    static std::shared_ptr<NXCredentialStorage> storage;
    return storage;
}

// Without a session bus GLib would try to start one; nothing is asked then.
bool sessionBusExists()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // With XDG_RUNTIME_DIR at /run/user/1000 this looks for the socket /run/user/1000/bus.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace

// Each call makes a new, empty storage; two of them share nothing.
std::shared_ptr<NXCredentialStorage> NXCredentialStorage::memoryStorage()
{
    return std::make_shared<MemoryStorage>();
}

// The checks go from cheap to costly: the bus, then loading the library, then a blocking question
// to the service.
std::shared_ptr<NXCredentialStorage> NXCredentialStorage::secretServiceStorage()
{
    if (!sessionBusExists())
        return nullptr;
    const SecretLibrary* secret = SecretLibrary::get();
    if (!secret)
        return nullptr;
    // A look-up of nothing: a Secret Service that answers says "none", a missing one fails.
    GHashTable* attributes
        = attributesOf(Space {QStringLiteral("probe.invalid"), 0, {}, {}, false});
    GError* error = nullptr;
    gchar* text = secret->lookupv(schema(), attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    if (text)
        secret->release(text);
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    return std::make_shared<SecretServiceStorage>(*secret);
}

// The lock is held through the probe, so two threads can't both choose; the second waits for the
// first one's result. The choice then stays: a Secret Service that starts later goes unnoticed
// until setShared() is given null.
std::shared_ptr<NXCredentialStorage> NXCredentialStorage::shared()
{
    std::lock_guard guard(sharedLock());
    if (!sharedStorage()) {
        sharedStorage() = secretServiceStorage();
        if (!sharedStorage())
            sharedStorage() = memoryStorage();
    }
    return sharedStorage();
}

// Code that already holds the former storage keeps it alive through its own pointer and goes on
// using it.
void NXCredentialStorage::setShared(const std::shared_ptr<NXCredentialStorage>& storage)
{
    std::lock_guard guard(sharedLock());
    sharedStorage() = storage;
}
