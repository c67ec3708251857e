// EXProgressHandler: what a client sync run tells about its progress. Calls come from the run's
// worker thread; an implementer moves them to the main thread itself.
#pragma once

#include <QString>

class EXProgressHandler {
public:
    virtual ~EXProgressHandler() = default;

    virtual void progressDidStart() { }
    // A fraction from 0 to 1.
    virtual void progressDidChange(float progress) { (void)progress; }
    // The same with a title and a detail text, both already localised.
    virtual void progressDidChange(float progress, const QString& title, const QString& message)
    {
        (void)progress;
        (void)title;
        (void)message;
    }
    // True when the run succeeded.
    virtual void progressDidStop(bool success) { (void)success; }
};
