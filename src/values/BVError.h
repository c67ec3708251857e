// BVError: the application's failures of the domain "BVBrivanta" with an integer code, whose
// texts come from the text table by code (account creation 1..4, sync 5..6, anything else
// unknown).
#pragma once

#include "core/Error.h"

#include <QString>

#include <cstdint>

class BVError : public platform::Error {
public:
    explicit BVError(int64_t code);

    static BVError errorWithCode(int64_t code) { return BVError(code); }
    static BVError unknownError() { return BVError(-1); }
    // Stores a new error with the code in *error when error is not null.
    static void setError(BVError* error, int64_t code);

    static QString domain() { return QStringLiteral("BVBrivanta"); }
};
