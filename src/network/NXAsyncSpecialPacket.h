// NXAsyncSpecialPacket: the TLS start marker queued on both the read and the write side.
#pragma once

#include <QString>
#include <QVariantMap>

class NXAsyncSpecialPacket {
public:
    explicit NXAsyncSpecialPacket(const QVariantMap& settings)
        : tlsSettings(settings)
    {
    }

    QVariantMap tlsSettings;
};
