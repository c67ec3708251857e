/*
 * Asks Qt for the machine's host name and passes it on unchanged.
 */
#include "values/EXDevice.h"

#include <QSysInfo>

QString EXDevice::deviceName()
{
    return QSysInfo::machineHostName();
}
