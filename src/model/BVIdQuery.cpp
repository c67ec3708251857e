/*
 * Both functions get a statement from the broker by descriptor and key, let the caller bind its
 * values, run it and return only the first column.
 */
#include "model/BVIdQuery.h"

#include "storage/EXBroker.h"
#include "storage/EXPersistentObjectDescriptor.h"
#include "storage/EXStatement.h"

namespace BVIdQuery {

std::optional<std::vector<int64_t>> list(EXBroker& broker,
                                         const EXPersistentObjectDescriptor& descriptor, int key,
                                         const QString& select, const QString& where,
                                         const QString& orderBy, const Bind& bind)
{
    auto statement = broker.queryStatementForDescriptor(descriptor, key, select,
                                                        descriptor.tableName(), where, orderBy);
    if (!statement)
        return std::nullopt;
    // An empty std::function throws when called, so a query without parameters skips the binding.
    if (bind)
        bind(*statement);
    return statement->executeAndReadIntegers();
}

int64_t first(EXBroker& broker, const EXPersistentObjectDescriptor& descriptor, int key,
              const QString& select, const QString& where, int64_t noRow, int64_t failure,
              const Bind& bind)
{
    auto statement = broker.queryStatementForDescriptor(descriptor, key, select,
                                                        descriptor.tableName(), where, QString());
    if (!statement)
        return failure;
    if (bind)
        bind(*statement);
    int64_t value = failure;
    // The value stays at failure unless execute() succeeds, which keeps an empty result (noRow)
    // apart from an error.
    if (statement->execute())
        value = statement->nextResult() ? statement->readInteger() : noRow;
    // Runs after a failed execute() too, because the cached statement is used again.
    statement->reset();
    return value;
}

} // namespace BVIdQuery
