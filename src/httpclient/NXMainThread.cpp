/*
 * Finds the main thread through the application object and passes work on, by move, to the
 * platform's hand-off.
 */
#include "httpclient/NXMainThread.h"

#include "core/QtHandOff.h"

#include <QCoreApplication>
#include <QThread>

bool NXMainThread::isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void NXMainThread::perform(std::function<void()> work)
{
    platform::runOnMainThread(std::move(work));
}
