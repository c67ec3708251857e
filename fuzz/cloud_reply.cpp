// Fuzz target of the cloud client's reply readers: any bytes either fail to parse or give a tree
// that the envelope check and every result reader (token, token check, version, devices, counts,
// id lists, previous ids, sequences, categories, projects and tasks) read without fault, and
// whose lists are all-or-nothing.
#include "syncclient/BVCloudAdaptor.h"
#include "syncclient/BVCloudEnvelope.h"
#include "syncclient/BVCloudReply.h"

#include "core/Log.h"
#include "model/BVCategory.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "rest/EXRESTResponse.h"

#include <cstdint>
#include <cstdlib>

namespace {

template<typename T>
void readList(const EXRESTNode* root, const QString& name, BVCloudAdaptor& adaptor)
{
    const auto objects = BVCloudReply::objects<T>(root, name, adaptor);
    const EXRESTNode* list = EXRESTNode::validSubNode(root, name);
    // A list is read whole or not at all.
    if (objects && (!list || objects->size() != list->subNodes().size()))
        std::abort();
}

void exercise(const EXRESTNode* root)
{
    int64_t code = -5;
    const bool ok = BVCloudEnvelope::responseIsValidAndOk(root, &code);
    if (ok && code != -5)
        std::abort();
    BVCloudEnvelope::createUserError(code);
    BVCloudEnvelope::synchronizationError(code);

    BVCloudAdaptor adaptor;
    const QString token = BVCloudReply::token(root);
    if (!token.isNull() && token.isEmpty())
        std::abort();
    BVCloudReply::tokenCheck(root);
    BVCloudReply::version(root);
    BVCloudReply::devices(root, adaptor);
    BVCloudReply::device(root, adaptor);
    const BVCloudReply::Synchronization synchronization = BVCloudReply::synchronization(root);
    if (!EXRESTNode::validSubNode(root, QStringLiteral("synchronization"))) {
        for (int64_t count : synchronization.counts) {
            if (count != -1)
                std::abort();
        }
    }
    BVCloudReply::integerList(root, QStringLiteral("ids"));
    BVCloudReply::integerList(root, QStringLiteral("previous_ids"));
    BVCloudReply::sequenceIds(root);
    BVCloudReply::sequenceNumbers(root);
    readList<BVCategory>(root, QStringLiteral("categories"), adaptor);
    readList<BVProject>(root, QStringLiteral("projects"), adaptor);
    readList<BVTask>(root, QStringLiteral("tasks"), adaptor);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    platform::setLogSink([](const QString&) {}); // every refused input logs a line
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto root = EXRESTResponse(bytes).parseData();
    exercise(root.get());
    return 0;
}
