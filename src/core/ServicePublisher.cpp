// The system publisher talks to the Avahi daemon from the process-wide poll thread; every call
// from outside takes that thread's lock.
#include "core/ServicePublisher.h"

#include "core/AvahiPoll.h"

#include <mutex>

namespace platform {

namespace {

// Every call below runs once the poll thread exists, so the library is there.
const AvahiLibrary& avahi()
{
    return *avahiLibrary();
}

std::mutex& factoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

ServicePublisher::Factory& installedFactory()
{
    static ServicePublisher::Factory factory;
    return factory;
}

// publish() opens a client; once the daemon is running, addServiceLocked() makes an entry group
// and commits the service to it, and groupChanged() learns the outcome. A name collision loops
// back into addEntriesLocked() with another name. The fields are guarded by the poll lock, which
// Avahi's callbacks already hold, so the methods named Locked must not take it again.
class AvahiServicePublisher final : public ServicePublisher {
public:
    // Frees the client and group, whose callbacks hold a raw pointer to this object, before the
    // members go.
    ~AvahiServicePublisher() override { stop(); }

    void publish(const Service& service, Callbacks callbacks) override
    {
        AvahiThreadedPoll* poll = avahiPollThread();
        if (!poll) {
            if (callbacks.failed)
                callbacks.failed(QStringLiteral("The publication thread could not start"));
            return;
        }
        avahi().threaded_poll_lock(poll);
        // The previous group is gone before the service and callbacks are replaced, so its state
        // changes cannot be reported to the new caller.
        closeLocked();
        service_ = service;
        callbacks_ = std::move(callbacks);
        int error = 0;
        client_ = avahi().client_new(avahi().threaded_poll_get(poll), AvahiClientFlags(0),
                                   &AvahiServicePublisher::clientChanged, this, &error);
        if (!client_)
            failLocked(error);
        else if (avahi().client_get_state(client_) == AVAHI_CLIENT_S_RUNNING && !group_)
            addServiceLocked();
        avahi().threaded_poll_unlock(poll);
    }

    void setTXTRecord(const TXTRecord& record) override
    {
        AvahiThreadedPoll* poll = avahiPollThread();
        if (!poll)
            return;
        avahi().threaded_poll_lock(poll);
        // Stored even when nothing is live, since addEntriesLocked() builds its list from service_
        // whenever it runs.
        service_.txtRecord = record;
        // A non-null name means the group was established, so there is a live entry to update.
        // Reading it without nameMutex_ is possible because its writers hold the poll lock, as
        // this method does.
        if (group_ && !publishedName_.isNull()) {
            AvahiStringList* list = txtList();
            // The entry is found by the name it went out under, which after a collision differs
            // from service_.name.
            avahi().entry_group_update_service_txt_strlst(
                group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                publishedName_.toUtf8().constData(), avahiName(service_.type).constData(),
                domainOrNull(), list);
            avahi().string_list_free(list);
        }
        avahi().threaded_poll_unlock(poll);
    }

    void stop() override
    {
        AvahiThreadedPoll* poll = avahiPollThread();
        if (!poll)
            return;
        avahi().threaded_poll_lock(poll);
        closeLocked();
        avahi().threaded_poll_unlock(poll);
    }

    QString publishedName() const override
    {
        // Uses the small name mutex instead of the poll lock, so the method can also be called
        // from a callback, where the poll lock is already held.
        std::lock_guard<std::mutex> lock(nameMutex_);
        return publishedName_;
    }

private:
    static void clientChanged(AvahiClient* client, AvahiClientState state, void* context)
    {
        auto* self = static_cast<AvahiServicePublisher*>(context);
        // Called from inside avahi_client_new too, before client_ is set.
        self->client_ = client;
        // The daemon can report the running state more than once; an existing group means the
        // service is already registered.
        if (state == AVAHI_CLIENT_S_RUNNING && !self->group_)
            self->addServiceLocked();
        else if (state == AVAHI_CLIENT_FAILURE)
            self->failLocked(avahi().client_errno(client));
    }

    static void groupChanged(AvahiEntryGroup*, AvahiEntryGroupState state, void* context)
    {
        auto* self = static_cast<AvahiServicePublisher*>(context);
        if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) {
            {
                // Released before the callback runs, as that may call publishedName(), which locks
                // the same mutex.
                std::lock_guard<std::mutex> lock(self->nameMutex_);
                self->publishedName_ = QString::fromUtf8(self->name_);
            }
            if (self->callbacks_.published)
                self->callbacks_.published(QString::fromUtf8(self->name_));
        } else if (state == AVAHI_ENTRY_GROUP_COLLISION) {
            // Avahi derives the next name, "Desk" to "Desk #2" and then "Desk #3". The string is
            // its own allocation: it is copied into name_ first and then released with Avahi's
            // free.
            char* other = avahi().alternative_service_name(self->name_.constData());
            self->name_ = other;
            avahi().free(other);
            // Empties the group so that it can be filled and committed again under the new name.
            avahi().entry_group_reset(self->group_);
            self->addEntriesLocked();
        } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
            self->failLocked(avahi().client_errno(self->client_));
        }
    }

    const char* domainOrNull() const { return domain_.isEmpty() ? nullptr : domain_.constData(); }

    // Builds a new list that the caller must free; null when there is no record or the record is
    // empty. Each add returns the new head, hence the reassignment. Values are passed with their
    // length, so they may contain zero bytes.
    AvahiStringList* txtList() const
    {
        AvahiStringList* list = nullptr;
        if (service_.txtRecord) {
            for (auto it = service_.txtRecord->begin(); it != service_.txtRecord->end(); ++it)
                list = avahi().string_list_add_pair_arbitrary(
                    list, it.key().toUtf8().constData(),
                    reinterpret_cast<const uint8_t*>(it.value().constData()),
                    size_t(it.value().size()));
        }
        return list;
    }

    // Needs client_ set and the daemon running, because the host name that stands in for an empty
    // service name comes from the client.
    void addServiceLocked()
    {
        domain_ = avahiName(service_.domain);
        name_ = service_.name.toUtf8();
        if (name_.isEmpty())
            name_ = avahi().client_get_host_name(client_);
        group_ = avahi().entry_group_new(client_, &AvahiServicePublisher::groupChanged, this);
        if (!group_) {
            failLocked(avahi().client_errno(client_));
            return;
        }
        addEntriesLocked();
    }

    void addEntriesLocked()
    {
        AvahiStringList* list = txtList();
        const int result = avahi().entry_group_add_service_strlst(
            group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name_.constData(),
            avahiName(service_.type).constData(), domainOrNull(), nullptr, service_.port,
            list);
        avahi().string_list_free(list);
        // The commit is tried only if the entry was added. A failed add carries its error in the
        // result, while a failed commit is looked up on the client.
        if (result < 0 || avahi().entry_group_commit(group_) < 0)
            failLocked(result < 0 ? result : avahi().client_errno(client_));
    }

    void failLocked(int error)
    {
        if (callbacks_.failed)
            callbacks_.failed(QString::fromUtf8(avahi().strerror(error)));
    }

    void closeLocked()
    {
        // The group goes before the client, since freeing the client would free the group too and
        // leave this pointer dangling.
        if (group_) {
            avahi().entry_group_free(group_);
            group_ = nullptr;
        }
        if (client_) {
            avahi().client_free(client_);
            client_ = nullptr;
        }
        // Taken inside the poll lock, the same order as in groupChanged(); the reverse order
        // elsewhere could deadlock.
        std::lock_guard<std::mutex> lock(nameMutex_);
        publishedName_ = QString();
    }

    Service service_;
    // Avahi events invoke these with the poll lock held, so they must not call publish(),
    // setTXTRecord() or stop(), which take it.
    Callbacks callbacks_;
    QByteArray domain_;
    // The name currently being tried, which moves on with each collision while service_.name keeps
    // the requested one.
    QByteArray name_;
    AvahiClient* client_ = nullptr;
    AvahiEntryGroup* group_ = nullptr;
    mutable std::mutex nameMutex_;
    QString publishedName_;
};

} // namespace

std::unique_ptr<ServicePublisher> ServicePublisher::create()
{
    {
        std::lock_guard<std::mutex> lock(factoryMutex());
        if (installedFactory())
            return installedFactory()();
    }
    return std::make_unique<AvahiServicePublisher>();
}

void ServicePublisher::setFactory(Factory factory)
{
    std::lock_guard<std::mutex> lock(factoryMutex());
    installedFactory() = std::move(factory);
}

} // namespace platform
