// Deliberately wrong: the storage engine reaching up into the data model. Built only by the
// layering tests, which expect the include order check to refuse it and the compiler not to find
// the model's header.
#include "storage/EXBroker.h"
#include "model/BVTask.h"
