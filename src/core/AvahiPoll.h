// The process-wide Avahi poll thread shared by service publication and discovery; made on first
// use and kept for the process. Every call into Avahi from outside takes its lock.
#pragma once

#include <QByteArray>
#include <QString>

struct AvahiThreadedPoll;

namespace platform {

// Null when the thread cannot run.
AvahiThreadedPoll* avahiPollThread();

// A DNS-SD type or domain as Avahi takes it: UTF-8 without the trailing dot ("local." -> "local").
QByteArray avahiName(const QString& text);

} // namespace platform
