// Deliberately wrong, never compiled: the storage engine reaching up into the data model, which
// the include order check must refuse.
#include "storage/EXBroker.h"
#include "model/BVTask.h"
