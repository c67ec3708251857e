/*
 * Reads single results out of a parsed reply tree, each reader looking up child elements by name
 * and converting their content. Outcomes differ by kind: text readers give a null string, list and
 * object readers give nullopt, and the two struct readers start from defaults and fill in what
 * they find. Readers keep no state between calls, and nested lookups pass a possibly null node
 * straight on to the next one.
 */
#include "syncclient/BVCloudReply.h"

namespace {

// Strips only spaces and tabs, so line breaks at the ends stay, unlike with QString::trimmed. For
// " \tann b " start stops at 2 and end at 7, giving "ann b".
QString trimmedOfBlanksAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    // Both loops test start < end first, so a text of blanks only ends as a zero-length slice
    // instead of reading past the end.
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

QString BVCloudReply::countElementName(Count count)
{
    // The order must match the Count enum, since the value is the index: ProjectsUpdated is 4 and
    // picks "projects_updated".
    static const char* const names[CountOfCounts] = {
        "categories_inserted", "categories_updated", "categories_deleted",
        "projects_inserted",   "projects_updated",   "projects_deleted",
        "tasks_inserted",      "tasks_updated",      "tasks_deleted",
    };
    return count >= 0 && count < CountOfCounts ? QString::fromLatin1(names[count]) : QString();
}

QString BVCloudReply::token(const EXRESTNode* root)
{
    const EXRESTNode* auth = EXRESTNode::validSubNode(root, QStringLiteral("auth"));
    const EXRESTNode* token = EXRESTNode::validSubNode(auth, QStringLiteral("token"));
    const QString text = token ? token->stringValueFromContent() : QString();
    // An empty token becomes a null string, so callers see one form of "no token".
    return text.isEmpty() ? QString() : text;
}

BVCloudReply::TokenCheck BVCloudReply::tokenCheck(const EXRESTNode* root)
{
    TokenCheck check;
    check.hasAuth = EXRESTNode::validSubNode(root, QStringLiteral("auth")) != nullptr;
    const EXRESTNode* user = EXRESTNode::validSubNode(root, QStringLiteral("user"));
    check.hasUser = user != nullptr;
    if (user) {
        // Looking the attribute up with constFind keeps a missing username (login stays null)
        // apart from one that is present.
        const auto name = user->attributes().constFind(QStringLiteral("username"));
        if (name != user->attributes().cend())
            check.login = trimmedOfBlanksAndTabs(*name);
    }
    return check;
}

QString BVCloudReply::version(const EXRESTNode* root)
{
    const EXRESTNode* version = EXRESTNode::validSubNode(root, QStringLiteral("version"));
    return version ? version->stringValueFromContent() : QString();
}

std::optional<std::vector<BVCloudDevice>>
BVCloudReply::devices(const EXRESTNode* root, EXRESTAdaptor& adaptor)
{
    const auto read = objects<BVCloudDevice>(root, QStringLiteral("devices"), adaptor);
    if (!read)
        return std::nullopt;
    std::vector<BVCloudDevice> devices;
    devices.reserve(read->size());
    // Copies the shared objects into plain values; the adaptor's objects are released with the
    // list on return.
    for (const auto& device : *read)
        devices.push_back(*device);
    return devices;
}

std::optional<BVCloudDevice> BVCloudReply::device(const EXRESTNode* root, EXRESTAdaptor& adaptor)
{
    BVCloudDevice device;
    if (!adaptor.readObject(device, EXRESTNode::validSubNode(root, QStringLiteral("device"))))
        return std::nullopt;
    return device;
}

BVCloudReply::Synchronization BVCloudReply::synchronization(const EXRESTNode* root)
{
    Synchronization result;
    const EXRESTNode* synchronization
        = EXRESTNode::validSubNode(root, QStringLiteral("synchronization"));
    if (!synchronization)
        return result;
    const EXRESTNode* primary
        = EXRESTNode::validSubNode(synchronization, QStringLiteral("primary_device"));
    result.primaryDevice = primary && primary->booleanValueFromContent();
    // Counts left out keep -1, which differs from a reported 0. With only "tasks_inserted" at 3,
    // counts[6] is 3 and the other eight stay -1.
    for (int count = 0; count < CountOfCounts; ++count) {
        const EXRESTNode* node
            = EXRESTNode::validSubNode(synchronization, countElementName(Count(count)));
        if (node)
            result.counts[size_t(count)] = node->integerValueFromContent();
    }
    return result;
}

std::optional<std::vector<int64_t>>
BVCloudReply::integerList(const EXRESTNode* node, const QString& name)
{
    const EXRESTNode* list = EXRESTNode::validSubNode(node, name);
    if (!list)
        return std::nullopt;
    return list->integerArrayFromSubNodes();
}

std::optional<std::vector<int64_t>> BVCloudReply::sequenceIds(const EXRESTNode* root)
{
    return integerList(EXRESTNode::validSubNode(root, QStringLiteral("sequence")),
                       QStringLiteral("ids"));
}

std::optional<std::vector<int64_t>> BVCloudReply::sequenceNumbers(const EXRESTNode* root)
{
    return integerList(EXRESTNode::validSubNode(root, QStringLiteral("sequence")),
                       QStringLiteral("sqs"));
}
