// The process-wide Avahi poll thread shared by service publication and discovery; made on first
// use and kept for the process. Every call into Avahi from outside takes its lock.
// The Avahi client libraries are opened on first use rather than linked, so a start that never
// publishes or browses does not load them (and the D-Bus and systemd libraries under them).
#pragma once

#include <QByteArray>
#include <QString>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

namespace platform {

// The Avahi functions this program calls, named without their "avahi_" prefix.
struct AvahiLibrary {
    decltype(&avahi_threaded_poll_new) threaded_poll_new = nullptr;
    decltype(&avahi_threaded_poll_start) threaded_poll_start = nullptr;
    decltype(&avahi_threaded_poll_free) threaded_poll_free = nullptr;
    decltype(&avahi_threaded_poll_get) threaded_poll_get = nullptr;
    decltype(&avahi_threaded_poll_lock) threaded_poll_lock = nullptr;
    decltype(&avahi_threaded_poll_unlock) threaded_poll_unlock = nullptr;
    decltype(&avahi_alternative_service_name) alternative_service_name = nullptr;
    decltype(&avahi_free) free = nullptr;
    decltype(&avahi_strerror) strerror = nullptr;
    decltype(&avahi_string_list_add_pair_arbitrary) string_list_add_pair_arbitrary = nullptr;
    decltype(&avahi_string_list_free) string_list_free = nullptr;
    decltype(&avahi_address_snprint) address_snprint = nullptr;
    decltype(&avahi_client_new) client_new = nullptr;
    decltype(&avahi_client_free) client_free = nullptr;
    decltype(&avahi_client_errno) client_errno = nullptr;
    decltype(&avahi_client_get_host_name) client_get_host_name = nullptr;
    decltype(&avahi_client_get_state) client_get_state = nullptr;
    decltype(&avahi_entry_group_new) entry_group_new = nullptr;
    decltype(&avahi_entry_group_free) entry_group_free = nullptr;
    decltype(&avahi_entry_group_reset) entry_group_reset = nullptr;
    decltype(&avahi_entry_group_commit) entry_group_commit = nullptr;
    decltype(&avahi_entry_group_add_service_strlst) entry_group_add_service_strlst = nullptr;
    decltype(&avahi_entry_group_update_service_txt_strlst) entry_group_update_service_txt_strlst = nullptr;
    decltype(&avahi_service_browser_new) service_browser_new = nullptr;
    decltype(&avahi_service_browser_free) service_browser_free = nullptr;
    decltype(&avahi_service_resolver_new) service_resolver_new = nullptr;
    decltype(&avahi_service_resolver_free) service_resolver_free = nullptr;
};

// Null when the Avahi client libraries or one of their functions are missing.
const AvahiLibrary* avahiLibrary();

// Null when the thread cannot run (or Avahi's libraries are missing).
AvahiThreadedPoll* avahiPollThread();

// A DNS-SD type or domain as Avahi takes it: UTF-8 without the trailing dot ("local." -> "local").
QByteArray avahiName(const QString& text);

} // namespace platform
