// BVCloudEnvelope: the frame every cloud API call travels in: the request with the method,
// application key and token, its digest signature "api_sig", the check of the "rsp" reply and
// the translation of the service's error codes into the application's errors.
#pragma once

#include "rest/EXRESTRequest.h"
#include "values/BVError.h"

#include <QString>

#include <cstdint>

class EXRESTNode;

class BVCloudEnvelope {
public:
    enum class Digest {
        SHA1, // every "bv." call
        MD5, // the legacy "tl." calls
    };

    // Service error codes the client explains.
    static constexpr int64_t kPasswordsDoNotMatch = 28;
    static constexpr int64_t kFieldsInvalid = 29;
    static constexpr int64_t kUsernameTaken = 30;
    static constexpr int64_t kEmailTaken = 31;
    static constexpr int64_t kSynchronizationInProgress = 43;
    static constexpr int64_t kDeviceNameNotSet = 45;

    BVCloudEnvelope() = delete;

    // The application key sent with every call, the same for every installation.
    static QString apiKey();

    // A request with the empty method path and the arguments "method", "api_key" and, when
    // `token` is not null, "auth_token", in that order.
    static EXRESTRequest createRequest(const QString& method, const QString& token);
    // The digest of the signing secret followed by each argument of the request's query, in
    // case-insensitive name order, as name then value (a bare name only itself), in lower-case
    // hexadecimal; a name given twice counts with its later value.
    static QString signature(const EXRESTRequest& request, Digest digest);
    // Appends "api_sig" = signature(request, digest) as the last argument.
    static void sign(EXRESTRequest& request, Digest digest);

    // True when the root is "rsp" with stat="ok". When the root is "rsp" but not ok and `code`
    // is not null, the "code" attribute of the root's first "err" child is stored in *code if
    // it is there; a null root or another root leaves *code alone.
    static bool responseIsValidAndOk(const EXRESTNode* root, int64_t* code = nullptr);

    // The application errors of a failed "bv.users.create" and "bv.synchronizations.create"
    // for a service code (0 when the reply carried none, or could not be read): 28 to 31 give
    // 1 to 4, and 43 and 45 give 5 and 6; every other code gives the unknown error.
    static BVError createUserError(int64_t serviceCode);
    static BVError synchronizationError(int64_t serviceCode);

    // 0, 1, 2: "started", "finished", "canceled"; null for any other value.
    static QString stringFromSynchronizationState(int64_t state);
    // 0 to 4: "all", "inserted", "updated", "deleted", "from_project"; null otherwise.
    static QString stringFromMode(int64_t mode);
};
