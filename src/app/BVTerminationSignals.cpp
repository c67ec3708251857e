/*
 * Carries a signal out of its handler through a socket pair: the handler writes the number as one
 * byte, and a notifier on the other end lets the event loop call readPipe().
 */
#include "app/BVTerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The write end for the handler; only async-signal-safe calls touch it there.
volatile sig_atomic_t signalPipe = -1;

void onSignal(int number)
{
    // write() may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (signalPipe >= 0)
        (void)!::write(signalPipe, &byte, 1);
    errno = saved;
}

} // namespace

BVTerminationSignals::BVTerminationSignals(QObject* parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipe_) != 0)
        return;
    // The write end is published before the handlers are installed, so the first signal already
    // finds it.
    signalPipe = pipe_[0];
    notifier_ = new QSocketNotifier(pipe_[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &BVTerminationSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &previousTerm_);
    sigaction(SIGINT, &action, &previousInt_);
}

BVTerminationSignals::~BVTerminationSignals()
{
    if (pipe_[0] < 0)
        return;
    // The handlers go back first; only then may the descriptors be closed.
    sigaction(SIGTERM, &previousTerm_, nullptr);
    sigaction(SIGINT, &previousInt_, nullptr);
    signalPipe = -1;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void BVTerminationSignals::readPipe()
{
    unsigned char bytes[16];
    ssize_t count;
    // The socket does not block, so the loop ends once it is drained.
    while ((count = ::read(pipe_[1], bytes, sizeof bytes)) > 0)
        for (ssize_t index = 0; index < count; ++index)
            emit terminationRequested(bytes[index]);
}
