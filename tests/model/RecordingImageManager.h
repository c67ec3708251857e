// An image registry for vocabulary tests: it records every load in order and registers an image
// that remembers the resource name it came from, except for the names it is told are missing.
#pragma once

#include "values/BVImageManager.h"
#include "values/EXLocalizable.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <utility>

class NamedImage : public BVImage {
public:
    NamedImage(const QString& identifier, const QString& name) : BVImage(identifier), name(name) {}
    const QString name;
};

class RecordingImageManager : public BVImageManager {
public:
    void loadImageWithName(const QString& name, const QString& identifier) override
    {
        loads.append({name, identifier});
        if (!missing.contains(name))
            registerImage(identifier, std::make_shared<NamedImage>(identifier, name));
    }

    // Installs a new recording registry as the shared one and answers it.
    static std::shared_ptr<RecordingImageManager> install(QSet<QString> missing = {})
    {
        auto manager = std::make_shared<RecordingImageManager>();
        manager->missing = std::move(missing);
        BVImageManager::setInstance(manager);
        return manager;
    }

    QList<std::pair<QString, QString>> loads; // (resource name, identifier)
    QSet<QString> missing;
};

// The resource name an image of the recording registry was loaded from; empty for none.
inline QString nameOf(const std::shared_ptr<BVImage>& image)
{
    auto named = std::dynamic_pointer_cast<NamedImage>(image);
    return named ? named->name : QString();
}

inline QString identifierOf(const std::shared_ptr<BVImage>& image)
{
    return image ? image->identifier() : QString();
}

// Whether the English text table has the key (a missing key would show as the key itself).
inline bool textTableHas(const QString& key)
{
    static const auto table = EXLocalizable::parseTable(EXLocalizable::englishTable());
    return table.contains(key);
}
