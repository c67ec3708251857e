// NXLoggerNode: one added logger and the serial queue it is called on.
#pragma once

#include "log/NXLogger.h"

struct NXLoggerNode {
    std::shared_ptr<NXLogger> logger;
    std::shared_ptr<platform::Queue> loggerQueue;
};
