// The one Avahi poll thread of the process.
#include "core/AvahiPoll.h"

#include <avahi-common/thread-watch.h>

namespace platform {

AvahiThreadedPoll* avahiPollThread()
{
    static AvahiThreadedPoll* poll = [] {
        AvahiThreadedPoll* made = avahi_threaded_poll_new();
        if (made && avahi_threaded_poll_start(made) < 0) {
            avahi_threaded_poll_free(made);
            made = nullptr;
        }
        return made;
    }();
    return poll;
}

QByteArray avahiName(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.endsWith('.'))
        bytes.chop(1);
    return bytes;
}

} // namespace platform
