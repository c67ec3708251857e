// BVCloudReply: the readers of the results a cloud API reply carries under its "rsp" root: the
// token, the token check's user, the protocol version, devices, id lists, the previous ids of a
// list, sequences and the change counts of a synchronisation. Each answers "none" for a missing
// element; none of them checks the envelope (see BVCloudEnvelope).
#pragma once

#include "syncclient/BVCloudDevice.h"

#include "rest/EXRESTAdaptor.h"
#include "rest/EXRESTElement.h"
#include "rest/EXRESTNode.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class BVCloudReply {
public:
    // The nine change counts of a synchronisation, in this order.
    enum Count {
        CategoriesInserted,
        CategoriesUpdated,
        CategoriesDeleted,
        ProjectsInserted,
        ProjectsUpdated,
        ProjectsDeleted,
        TasksInserted,
        TasksUpdated,
        TasksDeleted,
        CountOfCounts
    };
    using Counts = std::array<int64_t, CountOfCounts>;

    // What "bv.users.check_token" answers besides its envelope.
    struct TokenCheck {
        bool hasAuth = false; // an "auth" child
        bool hasUser = false; // a "user" child
        QString login; // its "username" trimmed of blanks and tabs; null without the attribute
    };

    // What "bv.synchronizations.create" answers within "synchronization".
    struct Synchronization {
        bool primaryDevice = false; // false when missing
        Counts counts; // -1 for every count the reply leaves out
        Synchronization() { counts.fill(-1); }
    };

    BVCloudReply() = delete;

    // The element names of the counts ("categories_inserted", ...).
    static QString countElementName(Count count);

    // The text of "auth" > "token", trimmed; null when missing or empty.
    static QString token(const EXRESTNode* root);
    static TokenCheck tokenCheck(const EXRESTNode* root);
    // The text of "version", trimmed; null when missing.
    static QString version(const EXRESTNode* root);
    // The devices under "devices"; none when it is missing or any device fails to read.
    static std::optional<std::vector<BVCloudDevice>>
    devices(const EXRESTNode* root, EXRESTAdaptor& adaptor);
    // The device "device"; none when it is missing or fails to read.
    static std::optional<BVCloudDevice> device(const EXRESTNode* root, EXRESTAdaptor& adaptor);
    static Synchronization synchronization(const EXRESTNode* root);
    // The integers of the children of the child `name` ("ids", "previous_ids"); none when it is
    // missing.
    static std::optional<std::vector<int64_t>>
    integerList(const EXRESTNode* node, const QString& name);
    // The "ids" and the "sqs" of the reply's "sequence"; none when either is missing.
    static std::optional<std::vector<int64_t>> sequenceIds(const EXRESTNode* root);
    static std::optional<std::vector<int64_t>> sequenceNumbers(const EXRESTNode* root);

    // The objects under the list element `listName`, each read by the adaptor; none when the
    // list is missing or any object fails to read.
    template<typename T>
    static std::optional<std::vector<std::shared_ptr<T>>>
    objects(const EXRESTNode* root, const QString& listName, EXRESTAdaptor& adaptor)
    {
        const EXRESTNode* list = EXRESTNode::validSubNode(root, listName);
        if (!list)
            return std::nullopt;
        return EXRESTElement(list).objectArrayOfClass<T>(adaptor);
    }
};
