// The reporting macros of the HTTP code. A source file states its fixed level first:
//     namespace { constexpr int kNXLogSourceLevel = NXLogLevelWarning; }
// A report outside that level is not built at all. Errors wait until every logger has handled
// them; warnings and notices return once queued. Every report carries context 80.
#pragma once

#include "log/NXLog.h"
#include "log/NXLogFormat.h"

constexpr int32_t kNXHTTPLogContext = 80;

#define NX_LOG_REPORT(asynchronous, flag, ...)                                                     \
    do {                                                                                           \
        if (kNXLogSourceLevel & (flag))                                                            \
            NXLog::log((asynchronous), kNXLogSourceLevel, (flag), kNXHTTPLogContext, __FILE__,     \
                       __func__, __LINE__, nullptr, NXLogFormat::format(__VA_ARGS__));             \
    } while (0)

#define NX_LOG_ERROR(...) NX_LOG_REPORT(false, NXLogFlagError, __VA_ARGS__)
#define NX_LOG_WARN(...) NX_LOG_REPORT(true, NXLogFlagWarning, __VA_ARGS__)
#define NX_LOG_INFO(...) NX_LOG_REPORT(true, NXLogFlagInfo, __VA_ARGS__)
