// EXDevice: facts about this computer that sync sends to its peers.
#pragma once

#include <QString>

class EXDevice {
public:
    EXDevice() = delete;

    // This computer's host name, which the client sync sends as the device's name.
    static QString deviceName();
    static bool iOS7OrLater() { return false; }
};
