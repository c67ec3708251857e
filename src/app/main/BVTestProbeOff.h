// BVTestProbe as the product build has it: the probe that end-to-end tests and the start-up
// benchmark read is built only with them, so every call here does nothing.
#pragma once

class BVBrivantaApplicationDelegate;
class QObject;
class QString;

class BVTestProbe {
public:
    static BVTestProbe* createIfRequested(BVBrivantaApplicationDelegate*, QObject* = nullptr)
    {
        return nullptr;
    }
    bool handleArgument(const QString&) { return false; }
    static void mark(const char*) {}
};
