// The process-wide Avahi poll thread shared by service publication and discovery; made on first
// use and kept for the process. Every call into Avahi from outside takes its lock.
#pragma once

struct AvahiThreadedPoll;

namespace platform {

// Null when the thread cannot run.
AvahiThreadedPoll* avahiPollThread();

} // namespace platform
