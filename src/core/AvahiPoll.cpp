// The one Avahi poll thread of the process, and the Avahi functions opened on first use.
#include "core/AvahiPoll.h"

#include <dlfcn.h>

namespace platform {

namespace {

// Opens the two Avahi client libraries at run time, fills a table of function pointers from them,
// and runs one poll thread through that table. avahiPollThread() gets the table from
// avahiLibrary(), which calls load() on first use. Both keep their first result in a
// function-local static, so a failure is remembered as null just like a success. avahiName()
// stands apart and touches no library; it only converts text.
bool load(AvahiLibrary& made)
{
    // RTLD_NOW binds undefined symbols during the open, so a broken dependency shows as null here
    // instead of at a later call. RTLD_LOCAL keeps the symbols out of the lookups of libraries
    // loaded afterwards. The handles are not closed, because the pointers in the table need the
    // libraries to stay mapped.
    void* common = dlopen("libavahi-common.so.3", RTLD_NOW | RTLD_LOCAL);
    // The client library is tried only once the common one is open, so the single test of `client`
    // covers both.
    void* client = common ? dlopen("libavahi-client.so.3", RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!client)
        return false;
    // The cast takes its type from the field, which is declared from Avahi's own prototype, so the
    // two cannot drift apart. The compiler does not check the name string: a misspelled one yields
    // null and fails the test at the end.
    made.threaded_poll_new = reinterpret_cast<decltype(made.threaded_poll_new)>(
        dlsym(common, "avahi_threaded_poll_new"));
    made.threaded_poll_start = reinterpret_cast<decltype(made.threaded_poll_start)>(
        dlsym(common, "avahi_threaded_poll_start"));
    made.threaded_poll_free = reinterpret_cast<decltype(made.threaded_poll_free)>(
        dlsym(common, "avahi_threaded_poll_free"));
    made.threaded_poll_get = reinterpret_cast<decltype(made.threaded_poll_get)>(
        dlsym(common, "avahi_threaded_poll_get"));
    made.threaded_poll_lock = reinterpret_cast<decltype(made.threaded_poll_lock)>(
        dlsym(common, "avahi_threaded_poll_lock"));
    made.threaded_poll_unlock = reinterpret_cast<decltype(made.threaded_poll_unlock)>(
        dlsym(common, "avahi_threaded_poll_unlock"));
    made.alternative_service_name = reinterpret_cast<decltype(made.alternative_service_name)>(
        dlsym(common, "avahi_alternative_service_name"));
    made.free = reinterpret_cast<decltype(made.free)>(
        dlsym(common, "avahi_free"));
    made.strerror = reinterpret_cast<decltype(made.strerror)>(
        dlsym(common, "avahi_strerror"));
    made.string_list_add_pair_arbitrary = reinterpret_cast<decltype(made.string_list_add_pair_arbitrary)>(
        dlsym(common, "avahi_string_list_add_pair_arbitrary"));
    made.string_list_free = reinterpret_cast<decltype(made.string_list_free)>(
        dlsym(common, "avahi_string_list_free"));
    made.address_snprint = reinterpret_cast<decltype(made.address_snprint)>(
        dlsym(common, "avahi_address_snprint"));
    // From here the lookups go through the client handle; asked of the common handle, these names
    // would come back null.
    made.client_new = reinterpret_cast<decltype(made.client_new)>(
        dlsym(client, "avahi_client_new"));
    made.client_free = reinterpret_cast<decltype(made.client_free)>(
        dlsym(client, "avahi_client_free"));
    made.client_errno = reinterpret_cast<decltype(made.client_errno)>(
        dlsym(client, "avahi_client_errno"));
    made.client_get_host_name = reinterpret_cast<decltype(made.client_get_host_name)>(
        dlsym(client, "avahi_client_get_host_name"));
    made.client_get_state = reinterpret_cast<decltype(made.client_get_state)>(
        dlsym(client, "avahi_client_get_state"));
    made.entry_group_new = reinterpret_cast<decltype(made.entry_group_new)>(
        dlsym(client, "avahi_entry_group_new"));
    made.entry_group_free = reinterpret_cast<decltype(made.entry_group_free)>(
        dlsym(client, "avahi_entry_group_free"));
    made.entry_group_reset = reinterpret_cast<decltype(made.entry_group_reset)>(
        dlsym(client, "avahi_entry_group_reset"));
    made.entry_group_commit = reinterpret_cast<decltype(made.entry_group_commit)>(
        dlsym(client, "avahi_entry_group_commit"));
    made.entry_group_add_service_strlst = reinterpret_cast<decltype(made.entry_group_add_service_strlst)>(
        dlsym(client, "avahi_entry_group_add_service_strlst"));
    made.entry_group_update_service_txt_strlst = reinterpret_cast<decltype(made.entry_group_update_service_txt_strlst)>(
        dlsym(client, "avahi_entry_group_update_service_txt_strlst"));
    made.service_browser_new = reinterpret_cast<decltype(made.service_browser_new)>(
        dlsym(client, "avahi_service_browser_new"));
    made.service_browser_free = reinterpret_cast<decltype(made.service_browser_free)>(
        dlsym(client, "avahi_service_browser_free"));
    made.service_resolver_new = reinterpret_cast<decltype(made.service_resolver_new)>(
        dlsym(client, "avahi_service_resolver_new"));
    made.service_resolver_free = reinterpret_cast<decltype(made.service_resolver_free)>(
        dlsym(client, "avahi_service_resolver_free"));
    // All or nothing: a library lacking just one of these functions fails the whole load, so
    // holders of the table can call its fields without checking them. A field added to
    // AvahiLibrary needs its lookup above and its test here.
    return !(!made.threaded_poll_new || !made.threaded_poll_start || !made.threaded_poll_free || !made.threaded_poll_get || !made.threaded_poll_lock || !made.threaded_poll_unlock || !made.alternative_service_name || !made.free || !made.strerror || !made.string_list_add_pair_arbitrary || !made.string_list_free || !made.address_snprint || !made.client_new || !made.client_free || !made.client_errno || !made.client_get_host_name || !made.client_get_state || !made.entry_group_new || !made.entry_group_free || !made.entry_group_reset || !made.entry_group_commit || !made.entry_group_add_service_strlst || !made.entry_group_update_service_txt_strlst || !made.service_browser_new || !made.service_browser_free || !made.service_resolver_new || !made.service_resolver_free);
}

} // namespace

// Concurrent first callers wait for the one initialisation, then share its result. After a failed
// load later calls return null without trying again.
const AvahiLibrary* avahiLibrary()
{
    static const AvahiLibrary* library = []() -> const AvahiLibrary* {
        // Static, so that the address handed out outlives the lambda.
        static AvahiLibrary made;
        return load(made) ? &made : nullptr;
    }();
    return library;
}

AvahiThreadedPoll* avahiPollThread()
{
    // Initialised once, like the library table, so the process starts at most one poll thread
    // here.
    static AvahiThreadedPoll* poll = []() -> AvahiThreadedPoll* {
        const AvahiLibrary* avahi = avahiLibrary();
        if (!avahi)
            return nullptr;
        AvahiThreadedPoll* made = avahi->threaded_poll_new();
        // A negative result means the thread did not start. The poll object is then freed and null
        // is kept for good; a null from threaded_poll_new passes through unchanged.
        if (made && avahi->threaded_poll_start(made) < 0) {
            avahi->threaded_poll_free(made);
            made = nullptr;
        }
        return made;
    }();
    return poll;
}

QByteArray avahiName(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    // Only one dot goes: "local." gives "local", "local.." gives "local.", and empty text stays
    // empty. The dot is a single byte in UTF-8, so the cut cannot split a character.
    if (bytes.endsWith('.'))
        bytes.chop(1);
    return bytes;
}

} // namespace platform
