// BVLocalizable: the localisable names of the task model's own built-in objects; the same rules
// as EXLocalizable's.
#pragma once

#include "values/EXLocalizable.h"

class BVLocalizable {
public:
    BVLocalizable() = delete;

    static QString localizableName(const QString& key)
    {
        return EXLocalizable::localizableNameForKey(key);
    }
    static QString keyFromLocalizableName(const QString& name)
    {
        return EXLocalizable::keyFromLocalizableName(name);
    }
    static QString localizeName(const QString& name) { return EXLocalizable::localizeName(name); }
};
