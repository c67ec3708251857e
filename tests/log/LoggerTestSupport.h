// Helpers of the logger tests: waiting for a logger's queue, waiting for a condition, and
// capturing standard error through a pipe.
#pragma once

#include "log/NXLog.h"

#include <QByteArray>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>

// Returns once everything handed to the logging queue and then to `logger`'s queue has run.
inline void drainLogger(NXLogger& logger)
{
    NXLog::loggingQueue()->sync([] {});
    logger.loggerQueue()->sync([] {});
}

// Polls `done` until it answers true or `timeoutMs` passed; answers `done()`.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
}

// Points standard error at a pipe for the object's lifetime; text() reads what was written.
class StderrCapture {
public:
    StderrCapture()
    {
        if (::pipe2(pipe_, O_CLOEXEC) != 0)
            return;
        ::fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(pipe_[1], STDERR_FILENO);
    }
    ~StderrCapture()
    {
        restore();
        ::close(pipe_[0]);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written so far (the pipe is drained on each call and the text kept).
    QByteArray text()
    {
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(pipe_[0], buffer, sizeof buffer)) > 0)
            text_.append(buffer, qsizetype(count));
        return text_;
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        text();
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(pipe_[1]);
        saved_ = -1;
    }

    int pipe_[2] = {-1, -1};
    int saved_ = -1;
    QByteArray text_;
};
