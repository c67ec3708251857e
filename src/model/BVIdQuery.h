// BVIdQuery: the small cached queries of the project and category tables: a list of the first
// column's ids, and the first column of the first row (a maximum, a count, a name look-up).
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class EXBroker;
class EXPersistentObjectDescriptor;
class EXStatement;

namespace BVIdQuery {

using Bind = std::function<void(EXStatement&)>;

// "SELECT select FROM <table> [WHERE where] [ORDER BY orderBy]" (a null where or orderBy leaves
// the clause out), prepared once per broker under (descriptor tag, key), bound by `bind`, reset
// after use. The first column of every row, in row order; nullopt when the statement cannot be
// made or executed.
std::optional<std::vector<int64_t>> list(EXBroker& broker,
                                         const EXPersistentObjectDescriptor& descriptor, int key,
                                         const QString& select, const QString& where,
                                         const QString& orderBy, const Bind& bind = {});

// The same query's first column of the first row; `noRow` when there is no row, `failure` when
// the statement cannot be made or executed.
int64_t first(EXBroker& broker, const EXPersistentObjectDescriptor& descriptor, int key,
              const QString& select, const QString& where, int64_t noRow, int64_t failure,
              const Bind& bind = {});

} // namespace BVIdQuery
